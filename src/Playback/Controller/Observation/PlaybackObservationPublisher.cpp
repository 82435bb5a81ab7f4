/*
 * Polls mpv for its playback properties and turns the answers into the state the rest of the
 * program sees. Each refresh tick either publishes a position projected without the engine or asks
 * the observation coordinator for a reading, which comes back through the host callbacks. A full
 * reading is merged into a copy of the core's state, written back, shown to the components waiting
 * on a seek, start or pause, and published if the state changed. What the engine was last seen
 * doing is kept apart from that state, because telemetry updates it without touching what is
 * published. Track lists are read synchronously, after pending readings have been cancelled.
 */
#include "Playback/Controller/Observation/PlaybackObservationPublisher.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Playback/Controller/Engine/MPVEngineSession.hpp"
#include "Playback/Controller/MediaLoad/MPVMediaLoadSequence.hpp"
#include "Playback/Controller/Observation/PlaybackObservationPublisherHost.hpp"
#include "Playback/Controller/Pause/PlaybackPauseExecutor.hpp"
#include "Playback/Controller/PlaybackComponents.hpp"
#include "Playback/Controller/Position/PlaybackPositionProjector.hpp"
#include "Playback/Controller/Transport/PlaybackTransportExecutor.hpp"
#include "Playback/Engine/Commands/MPVCommandWorker.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/Engine/Observation/PlaybackObservationCoordinator.hpp"
#include "Playback/Model/Control/MediaSession/PlaybackMediaSession.hpp"
#include "Playback/Model/State/PlaybackCore.hpp"
#include "Playback/Movement/AppDriven/Session/AppDrivenMovement.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"
#include "Playback/Movement/EngineDriven/Startup/EngineDrivenStartup.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Playback/Stepping/MPVNeighbouringFrameProvider.hpp"
#include "Playback/Transport/StablePause/StablePauseTransition.hpp"
#include "Playback/Transport/Tracking/Tracking.hpp"
#include "Policy/AppPolicy.hpp"
#include "Rendering/Pipeline/MPVFramePipeline.hpp"
#include "Rendering/Views/MPVRenderView.hpp"
#include "Shared/DecimalText.hpp"
#include "Window/WindowGeometry.hpp"

#include <QPointer>

#include <cmath>

namespace orvan {

namespace {

// Seconds between ticks. The "sampleInterval" entry of the state.sample trace repeats this number
// as a literal, so the two have to change together.
constexpr double refreshInterval = 0.1;

// The main view's frame publications, as the observation coordinator reads
// them; a view gone or without a pipeline has published nothing.
class RenderViewFramePublications final : public PlaybackObservationFramePublications {
public:
    // Takes a reference but keeps only a QPointer, so holding this object does not keep the view
    // alive. The coordinator may outlast the view and then gets the empty answers below.
    explicit RenderViewFramePublications(MPVRenderView& view)
        : view_(&view)
    {
    }

    std::optional<FramePublicationOrigin> framePublicationOrigin(std::uint64_t serial) const override
    {
        auto* pipeline = this->pipeline();
        return pipeline ? pipeline->framePublicationOrigin(serial) : std::nullopt;
    }
    // False also means there was no pipeline to record into, so a caller cannot take it as a
    // judgement on the position alone.
    bool recordObservedPosition(double position, std::uint64_t serial, const FramePublicationOrigin& origin) override
    {
        auto* pipeline = this->pipeline();
        return pipeline && pipeline->recordObservedPosition(position, serial, origin);
    }
    // Zero stands for no pipeline, so it must not be read as the serial of a frame.
    std::uint64_t latestFramePublicationSerial() const override
    {
        auto* pipeline = this->pipeline();
        return pipeline ? pipeline->latestFramePublicationSerial() : 0;
    }
    std::optional<double> sampledPosition(std::uint64_t serial) const override
    {
        auto* pipeline = this->pipeline();
        return pipeline ? pipeline->sampledPosition(serial, std::nullopt) : std::nullopt;
    }

private:
    // Looked up anew on each call, since the view can be destroyed or be without a pipeline
    // between two calls. No caller may store the pointer.
    MPVFramePipeline* pipeline() const { return view_ ? view_->framePipeline() : nullptr; }

    // Becomes null by itself when the view is destroyed, which pipeline() relies on.
    QPointer<MPVRenderView> view_;
};

// A speed the engine holds differs from the one asked for only beyond this.
constexpr double speedTolerance = 0.000001;

std::optional<FrameRenderSize> frameRenderSize(const std::optional<VideoSize>& size)
{
    return size ? std::optional(FrameRenderSize { size->width, size->height }) : std::nullopt;
}

// The picture as shown: its decoded size turned by the rotation the stream
// asks for, or none while either side is unknown or empty.
std::optional<VideoSize> displayedVideoSize(const MPVPlaybackObservation& observation)
{
    // mpv gives dw and dh with the pixel aspect already applied. A side that is missing is read as
    // 0, so the size check below turns it down together with empty sizes.
    const auto width = observation.doubleValue("video-out-params/dw");
    const auto height = observation.doubleValue("video-out-params/dh");
    const QSizeF decoded(width.value_or(0), height.value_or(0));
    if (!WindowGeometry::isValidSize(decoded)) {
        return std::nullopt;
    }
    // A missing rotation counts as 0, so a stream that says nothing about it is shown as decoded.
    const auto shown
        = WindowGeometry::rotatedDisplaySize(decoded, observation.integerValue("video-out-params/rotate").value_or(0));
    return VideoSize { shown.width(), shown.height() };
}

// The entries of the engine's track list of one type that carry an id, in
// the engine's order.
template <class Track, class Make>
std::vector<Track> readTracks(const MPVPlaybackObservation& observation, std::string_view type, Make&& make)
{
    std::vector<Track> tracks;
    // A reading made without the track list has no count, which gives 0 and an empty result.
    // Callers therefore have to know that the list was asked for before they replace what they
    // hold.
    const auto count = observation.integerValue("track-list/count").value_or(0);
    for (std::int64_t index = 0; index < count; ++index) {
        // Index 1, for instance, gives "track-list/1", from which "track-list/1/id" and
        // "track-list/1/type" are read. The index is only a place in the list; the track is known
        // by its id.
        const std::string prefix = "track-list/" + std::to_string(index);
        const auto id = observation.integerValue(prefix + "/id");
        if (observation.stringValue(prefix + "/type") != type || !id) {
            continue;
        }
        // A missing title becomes an empty string while a missing language stays absent. The
        // prefix is handed on so that a maker can read further fields of the same entry, as the
        // subtitle reader does.
        tracks.push_back(make(prefix, *id, observation.stringValue(prefix + "/title").value_or(""),
            observation.stringValue(prefix + "/lang")));
    }
    return tracks;
}

} // namespace

// The host must be alive and owned by a shared_ptr here, since the locked pointer is dereferenced
// at once. The hold shares the host's reference count but points at this publisher: lock()
// succeeds exactly as long as the host lives. Only a weak pointer is stored, so host and publisher
// do not keep each other alive.
PlaybackObservationPublisher::PlaybackObservationPublisher(Collaborators collaborators)
    : callbackHold_(std::shared_ptr<PlaybackObservationPublisher>(collaborators.host.lock(), this))
    , host_(*collaborators.host.lock())
    , components_(collaborators.components)
    , projector_(collaborators.projector)
    , transport_(collaborators.transport)
    , engine_(collaborators.engine)
    , core_(collaborators.core)
    , scheduler_(collaborators.scheduler)
    , decoderExecution_(std::move(collaborators.decoderExecution))
    , readPlaybackProperty_(std::move(collaborators.readPlaybackProperty))
    , renderView_(collaborators.renderView)
    , mediaLoadSequence_(collaborators.mediaLoadSequence)
    , tracking_(collaborators.tracking)
    , stablePause_(std::move(collaborators.stablePause))
    , engineDrivenMovement_(std::move(collaborators.engineDrivenMovement))
    , neighbouringFrames_(std::move(collaborators.neighbouringFrames))
{
}

PlaybackObservationCoordinator& PlaybackObservationPublisher::playbackObservations()
{
    if (!playbackObservations_) {
        // The coordinator gets the weak hold, not a plain pointer, so it can find out that the
        // publisher is gone before it calls back.
        playbackObservations_ = PlaybackObservationCoordinator::create(callbackHold_, engine_.sharedCommands(),
            decoderExecution_, std::make_shared<RenderViewFramePublications>(renderView_));
    }
    return *playbackObservations_;
}

void PlaybackObservationPublisher::dropReadings()
{
    // Does not go through playbackObservations(), which would make a coordinator just to cancel
    // nothing.
    if (playbackObservations_) {
        playbackObservations_->cancel();
    }
}

bool PlaybackObservationPublisher::diagnosticsAreWanted() const
{
    // The policy switch alone is enough. The callback is tested before it is called because none
    // is installed at first.
    return AppPolicy::Experimental::diagnosticsDisplay() || (diagnosticsDisplayIsRequested && diagnosticsDisplayIsRequested());
}

// MARK: - The refresh

void PlaybackObservationPublisher::startRefresh()
{
    // The tick locks the hold first, so one that fires after the host is gone does nothing. While
    // locked, the host cannot be destroyed in the middle of refreshState.
    refreshTimer_ = scheduler_.every(refreshInterval, [weak = callbackHold_] {
        if (const auto self = weak.lock()) {
            self->refreshState(false);
        }
    });
}

// Ends the ticks only. A reading already asked for can still arrive unless dropReadings() is
// called as well.
void PlaybackObservationPublisher::stopRefresh() { refreshTimer_.cancel(); }

bool PlaybackObservationPublisher::refreshIsRunning() const { return refreshTimer_.isActive(); }

void PlaybackObservationPublisher::refreshState(bool forceTracks)
{
    // Without an engine handle nothing is published either, so the last published state stands.
    if (!engine_.handle()) {
        return;
    }
    // Both calls come before the branches below, so they run whether the tick ends up reading the
    // engine or not.
    transport_.auditTransitionLifecycle();
    playbackObservations().requestCurrentPublication();

    const auto internalState = projector_.internalPlaybackState();
    // Asks for the operations only if they already exist. A tick should not create components just
    // to learn that no scrub is active.
    auto* operations = components_.madePositionOperations();
    const auto* scrub = operations ? operations->activeInteractive() : nullptr;
    // A scrub that waits for the size of a newly selected video track needs
    // the engine read even while movement runs on the program's own clock.
    const bool awaitsTrackDimensions
        = scrub && scrub->session.publication.is<ScrubPublicationProgress::AwaitingTrackDimensions>();
    // This branch serves states whose position the program can work out by itself. Any of three
    // things leads past it to the engine: a forced track read, an internal state that needs
    // observation, or a scrub waiting for the new track's size.
    if (!forceTracks && !internalState.requiresEngineObservation() && !awaitsTrackDimensions) {
        auto* appDriven = components_.madeAppDrivenMovement();
        // Tracking that reached the end it moved toward pauses there.
        if (internalState.as<AppDrivenPlaybackSession>() && tracking_.rate() && appDriven
            && appDriven->hasReachedEndpoint()) {
            // The anchor is the logical position movement had to reach, paired with the serial of
            // the frame last drawn. The tick then returns, because internalState was read before
            // tracking finished and should not steer another update.
            transport_.finishTracking(false,
                { .position = appDriven->requiredLogicalPosition(),
                    .publicationSerial = renderView_.framePresentationTraceSnapshot().drawnPublicationSerial,
                    .origin = PlaybackTransportAnchor::Origin::logicalPosition });
            return;
        }
        // The movement is advanced before publishState() projects the position, so the published
        // value belongs to this tick and not to the one before.
        if (internalState.as<AppDrivenPlaybackSession>() && appDriven && appDriven->isActive()) {
            appDriven->update();
        }
        // Called without comparing states, so the state callback runs on each tick that takes this
        // path, even if nothing changed.
        publishState();
        if (diagnosticsAreWanted()) {
            // The published state does not need the engine here. The telemetry reading only
            // refreshes the last seen values for the diagnostics.
            requestPlaybackObservation(true);
        }
        return;
    }

    if (!mediaLoadSequence_.coordinator().fileIsLoaded()) {
        // Nothing of the engine counts yet, but the position and the end
        // still follow the projection.
        applyPlaybackObservation({ .positionObservedAt = scheduler_.now() }, forceTracks);
    } else if (!forceTracks) {
        // Answered later through playbackObservationReceived(), so nothing of this reading is in
        // the state when refreshState returns.
        requestPlaybackObservation(false);
    } else {
        readPlaybackObservationNow();
    }
}

// A file just loaded or its tracks changed: the track list is read at once,
// on this thread, and no reading already asked for may overwrite it.
void PlaybackObservationPublisher::readPlaybackObservationNow()
{
    playbackObservations().cancel();
    // The request builder does not set the track list, so it is switched on here, the one path
    // that applies a reading with forceTracks for a loaded file.
    auto request = playbackObservationRequest(false);
    request.tracks = true;
    // An injected reader wins over the standard one, which needs the engine's API and dialect to
    // be made.
    auto reader = readPlaybackProperty_ ? readPlaybackProperty_ : MPVPlaybackObservation::standardReader(engine_.api(), engine_.dialect());
    // The lambda owns its request, reader and share of the decoder domain, but refers to the
    // scheduler's clock, which must therefore outlive the call.
    const auto observation = engine_.readNow<MPVPlaybackObservation>(
        [request, execution = decoderExecution_, reader = std::move(reader), &clock = scheduler_.clock()](
            MPVClientAPI&, mpv_handle* handle) {
            return std::optional(MPVPlaybackObservation::read(handle, request, execution, reader, clock));
        });
    // An engine held up gives nothing to apply; the refresh asks again.
    if (observation) {
        applyPlaybackObservation(*observation, true);
    }
}

void PlaybackObservationPublisher::requestPlaybackObservation(bool telemetryOnly)
{
    const auto request = playbackObservationRequest(telemetryOnly);
    // Hands the request over field by field. The track list is not among the fields, so a reading
    // asked for this way is applied without replacing the tracks.
    playbackObservations().requestPlayback(telemetryOnly, request.extended, request.mediaContext,
        request.decoderConfiguration);
}

// The media is described once per trace session, and the decoder
// configuration is wanted while a pause settles on it.
MPVPlaybackObservation::Request PlaybackObservationPublisher::playbackObservationRequest(bool telemetryOnly) const
{
    // With a session running and its id not yet noted, the media context is requested on each full
    // reading until applyPlaybackObservation() records it and notes the id. Without a session, or
    // for telemetry, it is left out.
    const auto traceSession = PlaybackTrace::shared().currentSessionID();
    return {
        .telemetryOnly = telemetryOnly,
        .extended = diagnosticsAreWanted(),
        .mediaContext = !telemetryOnly && traceSession && traceSession != lastMediaContextTraceSessionID_,
        .decoderConfiguration = !telemetryOnly && stablePause_->ordinarySettlement().activeGeneration().has_value(),
    };
}

// MARK: - The observation host

PlaybackObservationContext PlaybackObservationPublisher::playbackObservationContext() const
{
    // The derivation of the internal state makes components on first use;
    // that changes nothing a reader of the context could see.
    const auto internalState = projector_.internalPlaybackState();
    const auto& mediaLoad = mediaLoadSequence_.coordinator();
    const auto& pending = stablePause_->pendingAnchor();
    // True only while a load that is to end paused is waiting for its picture. The file must have
    // loaded with video, the view must draw with this engine's render context, no paused seek,
    // decoder recovery or preserved pipeline may be in the way, and the pending anchor must come
    // from the load itself. One failing condition makes it false.
    const bool preparingMediaLoad = mediaLoad.requestedPaused() && !mediaLoad.awaitingPausedSeek()
        && core_.state().hasVideo() && mediaLoad.fileIsLoaded() && engine_.renderContext()
        && renderView_.activeRenderContext() == engine_.renderContext() && !mediaLoad.isRecoveringDecoder()
        && !engineDrivenMovement_->preservedPipeline() && pending
        && pending->reason == StablePlaybackAnchorSettlementReason::mediaLoad;
    // The scope gathers what a reading depends on: the media, the internal state, the pause
    // generation and the decoder revision, along with the engine's last seen position and pause. A
    // new dependency of applyPlaybackObservation() belongs here too, or a reading could be applied
    // after that dependency had changed.
    return {
        .scope = {
            .media = components_.mediaSession().id(),
            .state = internalState,
            .pauseGeneration = stablePause_->ordinarySettlement().activeGeneration(),
            .decoderRevision = decoderExecution_->observationRevision(),
            .precedingPosition = lastObservedEnginePosition_,
            .precedingPause = lastObservedEnginePaused_,
        },
        .canAcceptReports = engine_.handle() && mediaLoad.fileIsLoaded(),
        .preparingMediaLoad = preparingMediaLoad,
    };
}

void PlaybackObservationPublisher::playbackObservationReceived(const MPVPlaybackObservation& observation,
    bool telemetryOnly)
{
    // Telemetry stops here and leaves the core's state alone, so the engine's numbers cannot
    // disturb a position projected from the program's own clock. A property missing from the
    // reading clears the value held before.
    if (telemetryOnly) {
        lastObservedEnginePosition_ = observation.doubleValue("time-pos");
        lastObservedEnginePaused_ = observation.flagValue("pause");
        lastObservedMPVSpeed_ = observation.doubleValue("speed");
        sampleExtendedDiagnosticsTelemetry(observation);
        return;
    }
    // Remembered because applying the reading may change the size, and a prepared frame may only
    // be reportable once its size is known. An unchanged size does not trigger the report.
    const auto videoSize = core_.state().videoSize;
    applyPlaybackObservation(observation, false);
    if (core_.state().videoSize != videoSize) {
        host_.reportPreparedVideoFrameIfPossible();
    }
}

void PlaybackObservationPublisher::publicationObservationReceived(const MPVPlaybackObservation& observation,
    std::uint64_t serial, const FramePublicationOrigin& origin)
{
    // Everything below pairs the serial with a position, so a reading without one has nothing to
    // tell.
    const auto position = observation.doubleValue("time-pos");
    if (!position) {
        return;
    }
    // Null when the frame was not published under a movement session. The app-driven movement and
    // the restorer still hear of the frame, but the startup does not.
    const auto* movement = origin.get<FramePublicationOrigin::MovementSessionObservation>();
    if (auto* appDriven = components_.madeAppDrivenMovement()) {
        appDriven->observeFrame(serial, position, movement ? std::optional(movement->token) : std::nullopt);
    }
    engineDrivenMovement_->restorer().framePublished(serial, position);
    const auto paused = observation.flagValue("pause");
    if (movement && paused) {
        // Only a frame of the start now in progress may update the last seen values. A late frame
        // carrying an earlier start's token would otherwise overwrite them with a position already
        // left behind.
        if (engineDrivenMovement_->startup().activeToken() == movement->token) {
            lastObservedEnginePosition_ = position;
            lastObservedEnginePaused_ = paused;
            lastObservedMPVSpeed_ = observation.doubleValue("speed");
        }
        auto& startup = components_.engineStartup();
        // The startup is told with the frame's own token and the time the position was read, not
        // the time this callback ran, so a delayed delivery does not shift the position in time.
        startup.publicationObserved(serial, movement->token, position, *paused, observation.positionObservedAt);
        startup.positionObserved(*position, *paused, movement->token, observation.positionObservedAt);
    }
    // Comes last so that the settlement attempts find the frame's position already handed to the
    // movements and the startup. Operations that were never made have nothing to settle.
    if (auto* operations = components_.madePositionOperations()) {
        operations->attemptSeekSettlement();
        operations->attemptInteractiveSettlement();
    }
    PlaybackTrace::shared().record(PlaybackTraceCategory::render, "render.publicationPositionSampled", [&] {
        return PlaybackTraceEvent {
            .position = position,
            .publicationSerial = serial,
            .payload = { { "asynchronous", true } },
        };
    });
}

void PlaybackObservationPublisher::mediaLoadObservationReceived(const MPVPlaybackObservation& observation,
    const std::string& trigger)
{
    mediaLoadSequence_.mediaLoadObservationReceived(observation, trigger);
}

// MARK: - One reading

void PlaybackObservationPublisher::applyPlaybackObservation(const MPVPlaybackObservation& observation,
    bool forceTracks)
{
    // A copy, compared with the core's state at the end to decide whether anything needs
    // publishing.
    const auto previous = core_.state();
    const auto sourceBefore = projector_.currentPlayheadPresentation().source;
    // Taken before the reading is merged, because the steps below may start or end a settlement.
    // The reading is later offered under this generation, not under one begun in the meantime.
    const auto settlementGeneration = stablePause_->ordinarySettlement().activeGeneration();

    // Before the file has loaded the engine still answers for the media it
    // had, or for none.
    const bool taken = mediaLoadSequence_.coordinator().fileIsLoaded();
    const auto enginePosition = taken ? observation.doubleValue("time-pos") : std::nullopt;
    const auto enginePaused = taken ? observation.flagValue("pause") : std::nullopt;
    // The reading is merged into this copy, which replaces the core's whole state further down.
    // Until then nothing may be written through core_.editState(), or the assignment would undo
    // it.
    auto state = core_.state();
    if (taken) {
        takeObservation(observation, forceTracks, enginePosition, state);
    }

    // When the reading was not taken, the copy still holds the core's former size, so that one is
    // passed on unchanged.
    renderView_.updateVideoSize(frameRenderSize(state.videoSize), engine_.renderContext());

    const auto traceSession = PlaybackTrace::shared().currentSessionID();
    const auto mpvVersion = observation.stringValue("mpv-version");
    // The session is marked as described only when the reading carries mpv-version and the state
    // has a URL. Otherwise the id stays unset and the next full request asks for the context
    // again.
    if (traceSession && traceSession != lastMediaContextTraceSessionID_ && state.url && taken && mpvVersion) {
        lastMediaContextTraceSessionID_ = traceSession;
        PlaybackTrace::shared().recordMediaContext(*state.url, state, mpvVersion, observation.stringValue("hwdec"));
    }
    // The event's position is the one from before this reading, while its state already has the
    // reading merged in. The new position is projected only afterwards.
    PlaybackTrace::shared().record(PlaybackTraceCategory::stateSample, "state.sample", [&] {
        return PlaybackTraceEvent {
            .position = previous.position,
            .state = PlaybackTraceStateSnapshot(state),
            .payload = {
                { "sampleInterval", 0.1 },
                { "nonAtomic", true },
                { "readOrder",
                    "time-pos,pause,speed,duration,estimated-frame-number,estimated-frame-count,container-fps,"
                    "estimated-vf-fps,eof-reached,mute,play-direction,video-out-params,track-selections,"
                    "diagnostics?,media-context?,track-list?" },
            },
        };
    });

    // The engine's position is not copied straight in: the projector decides whether it counts,
    // since a scrub or movement on the program's own clock may hold the playhead.
    state.position = projector_.positionProjection(enginePosition).position;
    // Has to precede the calls below. observeEnginePresentation(), for one, takes the frame rate
    // from the core and not from this copy.
    core_.editState() = state;

    components_.positionOperations().videoTrackDimensionsObserved();
    neighbouringFrames_->positionObserved(enginePosition, enginePaused.value_or(false),
        taken && observation.flagValue("eof-reached").value_or(false));
    // No token is passed, since a polled reading is not tied to a movement session as a published
    // frame is.
    if (enginePosition) {
        components_.engineStartup().positionObserved(*enginePosition, enginePaused.value_or(false), std::nullopt,
            scheduler_.now());
    }

    // The engine's clock feeds the playhead only while the same movement
    // shows it before and after the reading, and no pause correction owns it.
    const auto sourceAfter = projector_.currentPlayheadPresentation().source;
    const auto& protection = stablePause_->forwardProtection();
    const auto clockRate = sourceAfter.engineRate();
    // Comparing the sources catches a reading during which the playhead changed hands; its
    // position would belong to the former movement. A source without an engine rate gives no
    // clockRate and is left out as well.
    if (taken && clockRate && sourceBefore == sourceAfter && projector_.positionProjection(std::nullopt).followsEngine()
        && (!protection || !protection->isCorrecting())) {
        observeEnginePresentation(enginePosition, *clockRate, observation.positionObservedAt, enginePaused);
    }

    // An unknown pause state counts as playing, so a reading that lacks it cannot pass for a
    // confirmed pause.
    stablePause_->observeOrdinarySettlement(enginePaused.value_or(false), enginePosition, settlementGeneration,
        observation.decoderConfiguration);
    components_.positionOperations().observeEnginePosition(enginePosition, enginePaused.value_or(false));

    // Projected a second time because the calls above can settle operations or change who owns the
    // playhead. The comparison that follows must see the final position.
    core_.editState().position = projector_.positionProjection(enginePosition).position;
    if (core_.state() != previous) {
        publishState();
    }

    // Follows publication, so a state that reached the end goes out before the controller is
    // paused for it. A reading that was not taken never counts as the engine's end.
    settleAtEndOfMedia(taken && observation.flagValue("eof-reached").value_or(false));
    // The position operations' state may have changed with the reading.
    publishDiagnostics();
}

// Without media the user sees a pause. Engine-driven play that reached the
// end pauses the controller as well, so the transport leaves the engine's
// clock and settles on an anchor; so does a start still pending there, also
// one begun so near the end that the engine was there before it moved.
void PlaybackObservationPublisher::settleAtEndOfMedia(bool engineAtEnd)
{
    if (!core_.state().url) {
        components_.pauseExecutor().selectUserFacingPlaybackState(UserFacingPlaybackState::paused);
        return;
    }
    // Example: a start is pending, the state does not yet say at end, but the engine reports
    // eof-reached. Then atEnd is true and the start is paused. Without a pending start the state's
    // own isAtEnd is required, and the playhead must follow the engine.
    const bool startPending = engineDrivenMovement_->startup().activeToken().has_value();
    const bool atEnd = core_.state().isAtEnd || (startPending && engineAtEnd);
    if (!atEnd || !(projector_.positionProjection(std::nullopt).followsEngine() || startPending)) {
        return;
    }
    // When the user already sees a pause, only a pending start still needs the internal pause.
    // Once neither holds, later readings at the end do nothing, so the pause is not requested
    // again on each tick.
    if (core_.userFacingState() != UserFacingPlaybackState::paused) {
        components_.pauseExecutor().selectUserFacingPlaybackState(UserFacingPlaybackState::paused);
        components_.pauseExecutor().setPausedInternally(true);
    } else if (startPending) {
        components_.pauseExecutor().setPausedInternally(true);
    }
}

void PlaybackObservationPublisher::takeObservation(const MPVPlaybackObservation& observation, bool forceTracks,
    std::optional<double> enginePosition, PlaybackState& state)
{
    observedVideoColor_ = MPVVideoColorObservation(&observation);
    // A missing duration keeps the former one. The frame rate and frame numbers below are replaced
    // even by nothing.
    if (const auto duration = observation.doubleValue("duration")) {
        state.duration = *duration;
    }
    state.framesPerSecond = observation.doubleValue("container-fps");
    // With no container-fps and an estimated-vf-fps of 25, the state gets 25. The estimate is used
    // only when the container gives no value.
    if (!state.framesPerSecond) {
        state.framesPerSecond = observation.doubleValue("estimated-vf-fps");
    }
    state.estimatedFrameNumber = observation.integerValue("estimated-frame-number");
    state.estimatedFrameCount = observation.integerValue("estimated-frame-count");

    const auto enginePaused = observation.flagValue("pause");
    lastObservedEnginePosition_ = enginePosition;
    lastObservedEnginePaused_ = enginePaused;
    // A pause the engine did not confirm is published as a pause.
    state.isPaused = enginePaused.value_or(true) || core_.forcesPausedState();
    // If the playhead does not follow the engine, the engine's end says nothing about what is
    // shown, and publishState() works the flag out from position and duration.
    if (projector_.positionProjection(enginePosition).followsEngine()) {
        state.isAtEnd = observation.flagValue("eof-reached").value_or(false);
    }

    // While a continuous preview owns the sound the engine's mute is ours,
    // not the user's.
    if (const auto mute = observation.flagValue("mute"); mute && !core_.primaryAudioIsSuppressed()) {
        state.isMuted = *mute;
    }
    // The engine's volume is never read back: a volume still on its way
    // stands for what the user chose.
    if (const auto volume = engine_.latestVolume()) {
        state.volume = volume->displayedValue;
    }
    // Must be stored before the check below, which compares this reading's speed and not the last
    // one's.
    lastObservedMPVSpeed_ = observation.doubleValue("speed");

    // Sound alone plays at the engine's speed, so a speed the engine lost
    // (to a seek, say) is given back.
    const auto transport = components_.mediaSession().transport().state();
    const auto* mode = transport.stableMode();
    auto* operations = components_.madePositionOperations();
    // Applies only to audio in a stable primary-clock mode with no position operation running. If
    // the mode asks for 1.5 and the engine reports 1, the difference of 0.5 exceeds the tolerance
    // and 1.5 is written again.
    if (engine_.handle() && state.isAudioOnly() && mode && mode->family() == PlaybackTransportFamily::primaryClock
        && !(operations && operations->hasActiveOperation()) && lastObservedMPVSpeed_
        && std::abs(*lastObservedMPVSpeed_ - *mode->rate()) > speedTolerance) {
        // Readings already under way may carry the speed from before the write, and applying one
        // would call for the same correction again.
        playbackObservations().cancel();
        engine_.commands().setProperty("speed", DecimalText::shortest(*mode->rate()));
    }
    sampleExtendedDiagnosticsTelemetry(observation);
    // The state shows the preferred speed. The engine's own speed stays in lastObservedMPVSpeed_,
    // so a temporary difference does not reach the user.
    state.speed = core_.preferredSpeed();

    // While tracking, the sign of its rate decides: -2 gives backward, 2 and 0 give forward.
    // Otherwise the engine's play-direction is used, and a missing value counts as forward.
    if (const auto& rate = tracking_.rate()) {
        state.direction = *rate < 0 ? PlaybackDirection::backward : PlaybackDirection::forward;
    } else {
        state.direction = observation.stringValue("play-direction") == "backward" ? PlaybackDirection::backward
                                                                                  : PlaybackDirection::forward;
    }
    state.trackingRate = tracking_.rate();

    // Cleared until the load reports its video configured, so a size belonging to an earlier
    // configuration is not shown for the new one.
    state.videoSize
        = mediaLoadSequence_.coordinator().videoIsConfigured() ? displayedVideoSize(observation) : std::nullopt;
    // Ordinary readings carry no track list and would yield empty vectors, so the lists are
    // replaced only when one was asked for.
    if (forceTracks) {
        state.audioTracks = readAudioTracks(observation);
        state.videoTracks = readVideoTracks(observation);
        state.subtitleTracks = readSubtitleTracks(observation);
    }
    // A selection without a numeric id, as when mpv answers "no", clears the id and means that no
    // track of that kind is selected.
    state.selectedAudioTrackID = observation.integerValue("aid");
    state.selectedVideoTrackID = observation.integerValue("vid");
    state.selectedSubtitleTrackID = observation.integerValue("sid");
    if (const auto visible = observation.flagValue("sub-visibility")) {
        state.areSubtitlesVisible = *visible;
    }
}

void PlaybackObservationPublisher::sampleExtendedDiagnosticsTelemetry(const MPVPlaybackObservation& observation)
{
    // The former values are kept, not cleared, while nobody looks.
    if (!diagnosticsAreWanted()) {
        return;
    }
    lastObservedHardwareDecoding_ = observation.stringValue("hwdec-current");
    // hwdec-current names the decoding in use, hwdec only the option that was set, so the option
    // serves as a fallback.
    if (!lastObservedHardwareDecoding_) {
        lastObservedHardwareDecoding_ = observation.stringValue("hwdec");
    }
    lastObservedDroppedFrameCount_ = observation.integerValue("decoder-frame-drop-count");
    // Tests for absence, not for zero: a decoder count of 0 is a valid answer and does not fall
    // back to the output's count.
    if (!lastObservedDroppedFrameCount_) {
        lastObservedDroppedFrameCount_ = observation.integerValue("frame-drop-count");
    }
}

void PlaybackObservationPublisher::observeSettledPause(std::optional<double> position, std::optional<double> speed)
{
    // Both values are replaced even when absent, so nothing from before the pause remains beside
    // the paused flag.
    lastObservedEnginePosition_ = position;
    lastObservedEnginePaused_ = true;
    lastObservedMPVSpeed_ = speed;
}

// The trace session's id is left as it is, so forgetting the engine does not make the same session
// describe its media again.
void PlaybackObservationPublisher::forgetObservedEngine()
{
    lastObservedMPVSpeed_.reset();
    lastObservedEnginePosition_.reset();
    lastObservedEnginePaused_.reset();
    lastObservedHardwareDecoding_.reset();
    lastObservedDroppedFrameCount_.reset();
    observedVideoColor_ = {};
}

// MARK: - Track lists

std::vector<AudioTrack> PlaybackObservationPublisher::readAudioTracks(const MPVPlaybackObservation& observation)
{
    return readTracks<AudioTrack>(observation, "audio", [](const std::string&, auto id, auto title, auto language) {
        return AudioTrack(id, std::move(title), std::move(language));
    });
}

std::vector<VideoTrack> PlaybackObservationPublisher::readVideoTracks(const MPVPlaybackObservation& observation)
{
    return readTracks<VideoTrack>(observation, "video", [](const std::string&, auto id, auto title, auto language) {
        return VideoTrack(id, std::move(title), std::move(language));
    });
}

std::vector<SubtitleTrack> PlaybackObservationPublisher::readSubtitleTracks(const MPVPlaybackObservation& observation)
{
    // mpv calls this type "sub". The lambda refers to the observation, which is fine because
    // readTracks() calls it before returning. Missing flags count as false, while a missing
    // external filename stays absent.
    return readTracks<SubtitleTrack>(observation, "sub",
        [&observation](const std::string& prefix, auto id, auto title, auto language) {
            return SubtitleTrack(id, std::move(title), std::move(language),
                observation.flagValue(prefix + "/default").value_or(false),
                observation.flagValue(prefix + "/forced").value_or(false),
                observation.flagValue(prefix + "/hearing-impaired").value_or(false),
                observation.stringValue(prefix + "/external-filename"));
        });
}

// MARK: - The playhead clock

void PlaybackObservationPublisher::observeEnginePresentation(std::optional<double> position, double rate, double at,
    std::optional<bool> engineIsPaused)
{
    auto& movement = *engineDrivenMovement_;
    // A copy is needed, since observePresentation() may change the clock and the phases are
    // compared afterwards.
    const auto before = movement.presentationClock().snapshot();
    // An unknown pause state is not equal to false, so the clock is fed only when the engine was
    // positively seen playing.
    if (engineIsPaused == false && position) {
        // If the speed is missing, the requested rate stands in for it, and the fourth argument
        // tells the clock whether the speed was really observed.
        movement.observePresentation(*position, lastObservedMPVSpeed_.value_or(rate), at,
            lastObservedMPVSpeed_.has_value(), core_.state().framesPerSecond, host_.playheadTargetLag(),
            scheduler_.now());
    }
    const auto& after = movement.presentationClock().snapshot();
    if (!PlaybackTrace::shared().isEnabled() || !before || !after || before->phase == after->phase) {
        return;
    }
    // Records a change of phase only. The prediction comes from the clock as it stood before this
    // reading, so the trace can set it beside the position that was actually read.
    PlaybackTrace::shared().record(PlaybackTraceCategory::playhead, "playhead.engineHealthChanged", [&] {
        return PlaybackTraceEvent {
            .position = position,
            .payload = {
                { "previous", EngineDrivenPresentationClock::rawValue(before->phase) },
                { "current", EngineDrivenPresentationClock::rawValue(after->phase) },
                { "requestedRate", rate },
                { "predictedPosition", before->positionAt(at, rate, core_.state().duration) },
            },
        };
    });
}

// MARK: - Publication

void PlaybackObservationPublisher::publishState()
{
    if (!core_.state().url) {
        core_.editState().position = 0;
    } else {
        // Projected without an engine position, since publication can happen with no reading at
        // hand, as on ticks driven by the program's own clock.
        const auto projection = projector_.positionProjection(std::nullopt);
        core_.editState().position = projection.position;
        // An unknown duration is 0 and would otherwise make position 0 count as the end. With a
        // duration of 120, position 120 is the end and 119.9 is not.
        const bool reachedEnd = core_.state().duration > 0 && core_.state().duration <= core_.state().position;
        // Own-clock movement sets the flag both ways, so moving back from the end clears it. When
        // the playhead follows the engine, neither branch applies and the flag taken from
        // eof-reached stays.
        if (projection.state.as<AppDrivenPlaybackSession>()) {
            core_.editState().isAtEnd = reachedEnd;
        } else if (!projection.followsEngine()) {
            // A pause keeps the end it reached.
            core_.editState().isAtEnd = core_.state().isAtEnd || reachedEnd;
        }
    }
    // Runs after the position and the end are settled, so the callback sees them in agreement.
    if (onStateChange) {
        onStateChange(core_.state());
    }
}

} // namespace orvan
