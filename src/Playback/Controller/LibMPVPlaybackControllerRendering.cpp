/*
 * Takes what the main video view reports, such as publications, rejected captures and draws, to
 * the playback components, and switches the renderers on for loaded media. Activation installs the
 * callbacks, then sets or drops the media replacement hold and notes a baseline serial. A playing
 * load completes on its first new frame above that baseline; a paused one completes through its
 * captured frame, which is accepted, committed and then settled by a draw. The paths share the
 * pending activation, the pending pause anchor and the view's hold owner, so holding, pinning and
 * releasing must keep their order. A publication's serial is the key that links its origin, its
 * sampled position and its later draw.
 */
#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Playback/Engine/Observation/PlaybackObservationCoordinator.hpp"
#include "Playback/Movement/AppDriven/AppDrivenMovement.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenStartup.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Playback/Stepping/MPVNeighbouringFrameProvider.hpp"
#include "Rendering/Pipeline/MPVFramePipeline.hpp"
#include "Rendering/Views/MPVRenderView.hpp"

#include <type_traits>
#include <utility>
#include <variant>

// The controller's side of the video views: the renderer activated for the
// loaded media, and every frame the main view publishes or draws handed, in
// a fixed order, to the components that wait for frame evidence. The first
// picture of a media load is accepted, kept and presented here too.
#include <mpv/client.h>

namespace orvan {

namespace {

// Left without a definition, so a slot that is not a std::function fails to compile instead of
// getting a wrong signature.
template <class Function>
struct SignatureOf;
// Takes the call signature out of a slot's type: std::function<void(std::uint64_t)> gives
// void(std::uint64_t), from which the matching ViewCallback is built.
template <class Signature>
struct SignatureOf<std::function<Signature>> {
    using Type = Signature;
};

// A callback the controller installs on a video view. It reaches the
// controller only while that lives, and tells whose it is: several
// controllers share the views while media is replaced, and one shutting
// down takes back only its own.
template <class Signature>
class ViewCallback;

// The handler is a plain function pointer, so the lambdas given to it can capture nothing and
// reach all state through the controller reference. For a void signature the fallback is an empty
// monostate, which lets one constructor serve both kinds.
template <class Result, class... Args>
class ViewCallback<Result(Args...)> {
public:
    using Handler = Result (*)(LibMPVPlaybackController&, Args...);
    using Fallback = std::conditional_t<std::is_void_v<Result>, std::monostate, Result>;

    // whenGone is what a callback with a result answers once the controller no longer exists; left
    // out, it is a default-built value.
    ViewCallback(std::weak_ptr<LibMPVPlaybackController> controller, Handler handler, Fallback whenGone = {})
        : controller_(std::move(controller))
        , handler_(handler)
        , whenGone_(std::move(whenGone))
    {
    }

    Result operator()(Args... args) const
    {
        // The lock keeps a strong reference for the whole call, so the controller cannot be
        // destroyed while its handler runs.
        if (const auto controller = controller_.lock()) {
            return handler_(*controller, std::forward<Args>(args)...);
        }
        // Compiled only for signatures with a result; a void callback simply does nothing once the
        // controller is gone.
        if constexpr (!std::is_void_v<Result>) {
            return whenGone_;
        }
    }

    // Also while the controller is being destroyed.
    bool belongsTo(const std::weak_ptr<LibMPVPlaybackController>& controller) const
    {
        // Compares the owners, not the objects: two weak pointers are equal here when neither
        // orders before the other. This still works after the last strong reference is gone, when
        // lock() would give null for both and tell nothing.
        return !controller_.owner_before(controller) && !controller.owner_before(controller_);
    }

private:
    // Weak, so a callback left on a view does not keep its controller alive.
    std::weak_ptr<LibMPVPlaybackController> controller_;
    Handler handler_;
    Fallback whenGone_;
};

// Installing and recognising a callback both go through this alias. They have to name the very
// same type, because std::function::target finds its content only on an exact match.
template <class Callback>
using ViewCallbackFor = ViewCallback<typename SignatureOf<Callback>::Type>;

// Replaces whatever the slot held, another controller's callback included: the last controller to
// install receives the view's events.
template <class Callback>
void install(Callback& slot, const std::weak_ptr<LibMPVPlaybackController>& controller,
    typename ViewCallbackFor<Callback>::Handler handler)
{
    slot = ViewCallbackFor<Callback>(controller, handler);
}

template <class Callback>
bool isOwn(const Callback& slot, const std::weak_ptr<LibMPVPlaybackController>& controller)
{
    // Null for an empty slot and for a callable of another type, so neither counts as this
    // controller's own.
    const auto* own = slot.template target<ViewCallbackFor<Callback>>();
    return own && own->belongsTo(controller);
}

// Leaves the slot alone when a newer controller has already installed its callback there; clearing
// it blindly would cut that controller off from the view.
template <class Callback>
void releaseIfOwn(Callback& slot, const std::weak_ptr<LibMPVPlaybackController>& controller)
{
    if (isOwn(slot, controller)) {
        slot = nullptr;
    }
}

// No size is passed on as no size, not as zero by zero.
std::optional<FrameRenderSize> renderedVideoSize(const PlaybackState& state)
{
    if (!state.videoSize) {
        return std::nullopt;
    }
    return FrameRenderSize { state.videoSize->width, state.videoSize->height };
}

// Both ways of accepting a load's first picture end here: completeFirstActivatedFrame for a
// playing load and commitMediaLoadFrame for a paused one.
void recordLoadFrameAccepted(double position, std::uint64_t serial, const MediaSessionID& id)
{
    PlaybackTrace::shared().record(PlaybackTraceCategory::presentation, "media.loadFrameAccepted", [&] {
        return PlaybackTraceEvent {
            .position = position,
            .publicationSerial = serial,
            .payload = { { "mediaSessionID", id.rawValue().toString() } },
        };
    });
}

} // namespace

// MARK: - Activation

void LibMPVPlaybackController::activateVideoRenderer(std::function<void()> onFirstFramePublished)
{
    // Comes before the view is activated, so a frame published during activation already finds
    // this controller's handlers.
    installRenderViewCallbacks();
    const auto mediaReplacement = FramePresentationHoldOwner::mediaReplacement();
    if (onFirstFramePublished) {
        // The previous picture stays until the first frame of this media.
        renderView_.holdFramePresentation(mediaReplacement);
    } else {
        // With no completion to wait for, nothing would end a replacement hold left from before.
        // It is released by name first, then once more without naming an owner.
        renderView_.releaseFramePresentation(mediaReplacement, false);
        renderView_.releaseFramePresentation(std::nullopt, false);
    }
    const auto videoSize = renderedVideoSize(core_->state());
    // The serial returned here, if there is one, separates pictures of the time before this
    // activation from those that may complete it.
    const auto configuredSerial = renderView_.activate(engine_->renderContext(), videoSize, decoderExecution_);
    auto* pipeline = renderView_.framePipeline();
    // A completion still waiting from an earlier activation is dropped without being called.
    firstActivatedFrame_.reset();
    if (onFirstFramePublished) {
        // Only serials above the baseline count: with a baseline of 41, publication 41 is still an
        // old picture and 42 is the first that can complete the activation. The serial from the
        // activation is preferred, since the latest one read now could already include a new
        // frame.
        const auto baseline = configuredSerial ? *configuredSerial
                                               : (pipeline ? pipeline->latestFramePublicationSerial() : 0);
        firstActivatedFrame_ = FirstActivatedFrame { baseline, std::move(onFirstFramePublished) };
    }
    if (projectionRenderView_) {
        projectionRenderView_->activate(engine_->renderContext(), std::nullopt, nullptr);
    }
    if (engine_->renderContext()) {
        // Runs on the engine's render-update thread: it only reaches the
        // pipeline, which is safe from any thread, and never the view.
        std::weak_ptr<MPVFramePipeline> demanded = pipeline ? pipeline->weak_from_this() : std::weak_ptr<MPVFramePipeline>();
        // The pipeline is captured weakly and the context by value, so a demand that arrives after
        // the pipeline is gone does nothing and none of it reads the controller's members.
        engine_->renderUpdates().setOnRenderDemand([demanded, context = engine_->renderContext()] {
            if (const auto target = demanded.lock()) {
                target->requestRender(context);
            }
        });
    }
    renderView_.updateVideoSize(videoSize, engine_->renderContext());
    // preparingMediaLoad() requires the main view to render this engine's context, which the
    // activation above may just have made true, so readiness is asked for again.
    playbackObservations().requestMediaLoadReadiness("rendererActivated");
}

// May be called for each activation: every slot is simply overwritten. The callbacks hold
// weak_from_this(), so the controller must already be owned by a shared_ptr; otherwise the weak
// pointer is empty and they would never reach it.
void LibMPVPlaybackController::installRenderViewCallbacks()
{
    const auto weak = weak_from_this();
    auto& view = renderView_;
    // Tells releaseRenderViewCallbacks() that there is something to take back and that the view
    // may be touched.
    renderViewCallbacksInstalled_ = true;
    install(view.onFramePublished, weak,
        [](LibMPVPlaybackController& self, std::uint64_t serial, std::optional<TransportOperationToken> token) {
            self.framePublished(serial, token);
        });
    install(view.onCaptureRejected, weak,
        [](LibMPVPlaybackController& self, const CausalFrameCapture& capture) { self.captureRejected(capture); });
    install(view.onPositionFramePublished, weak,
        [](LibMPVPlaybackController& self, std::uint64_t serial, const PositionPublicationProvenance& provenance,
            const MPVDecoderFrameEvidence& evidence) { self.positionPublicationReceived(serial, provenance, evidence); });
    install(view.onAppDrivenMovementFramePublished, weak,
        [](LibMPVPlaybackController& self, std::uint64_t serial,
            const AppDrivenMovementPublicationProvenance& provenance, const MPVDecoderFrameEvidence& evidence) {
            self.appDrivenMovementFramePublished(serial, provenance, evidence);
        });
    install(view.onMainFrameDrawn, weak,
        [](LibMPVPlaybackController& self, std::uint64_t serial) { self.mainFrameDrawn(serial); });
    install(view.onMediaLoadFrameCaptured, weak,
        [](LibMPVPlaybackController& self, std::optional<std::uint64_t> serial, const MediaSessionID& id,
            const MPVDecoderFrameEvidence& evidence) { self.mediaLoadFrameCaptured(serial, id, evidence); });
    using TransportSnapshot = ViewCallbackFor<std::decay_t<decltype(view.onTransportTraceSnapshot())>>;
    // The one callback with a result. It is built by hand instead of through install(), because it
    // goes in through a setter and needs an answer for the time after the controller: a snapshot
    // whose transport mode reads "unavailable".
    view.setOnTransportTraceSnapshot(TransportSnapshot(
        weak, [](LibMPVPlaybackController& self) { return self.renderTransportTraceSnapshot(); },
        RenderTransportTraceSnapshot { .transportMode = "unavailable" }));
}

void LibMPVPlaybackController::releaseRenderViewCallbacks()
{
    // Stands before the early return, so a waiting completion is let go even when no callbacks are
    // installed.
    firstActivatedFrame_.reset();
    // After a shutdown the view may be gone before the controller is.
    if (!renderViewCallbacksInstalled_) {
        return;
    }
    // Cleared first, so a second release returns early and does not touch the view.
    renderViewCallbacksInstalled_ = false;
    const auto weak = weak_from_this();
    auto& view = renderView_;
    releaseIfOwn(view.onFramePublished, weak);
    releaseIfOwn(view.onCaptureRejected, weak);
    releaseIfOwn(view.onPositionFramePublished, weak);
    releaseIfOwn(view.onAppDrivenMovementFramePublished, weak);
    releaseIfOwn(view.onMainFrameDrawn, weak);
    releaseIfOwn(view.onMediaLoadFrameCaptured, weak);
    // This slot is behind a getter and a setter, so releaseIfOwn() is spelled out here with the
    // same ownership test.
    if (isOwn(view.onTransportTraceSnapshot(), weak)) {
        view.setOnTransportTraceSnapshot({});
    }
}

// Joins two kinds of value: the mode, rate and generation are what the transport is asked for,
// while the speed is the last one observed from the engine. During a change of speed the two can
// differ. The requested rate is 0 when the mode carries none, as in a pause.
RenderTransportTraceSnapshot LibMPVPlaybackController::renderTransportTraceSnapshot()
{
    const auto& transport = mediaSession().transport();
    return {
        .transportMode = transportModeDescription(),
        .requestedRate = requestedTransportRate(),
        .mpvSpeed = lastObservedMPVSpeed_,
        .transportGeneration = transport.transportGeneration().rawValue(),
        .pipelineLineageID = engineDrivenMovement().pipelineLineageID(),
    };
}

void LibMPVPlaybackController::setProjectionRenderingEnabled(bool enabled)
{
    projectionRenderingEnabled_ = enabled;
    renderView_.setProjectionRenderingEnabled(enabled);
    if (enabled) {
        // Activation gives the projection view no size, so the current one is sent again when
        // projection is switched on.
        renderView_.updateVideoSize(renderedVideoSize(core_->state()), engine_->renderContext());
    }
    // A disabled projection view keeps whatever repaint is pending: the
    // toolkit cannot withdraw one, and it draws the last picture it had.
}

// MARK: - Publications

void LibMPVPlaybackController::framePublished(std::uint64_t serial,
    std::optional<TransportOperationToken> movementToken)
{
    // Without a pipeline the origin and the update stay empty. The frame is still handed on, but
    // it then has no known session, capture or position.
    auto* pipeline = renderView_.framePipeline();
    const auto origin = pipeline ? pipeline->framePublicationOrigin(serial) : std::nullopt;
    const auto update = pipeline ? pipeline->framePublicationUpdate(serial) : std::nullopt;
    // While media is replaced, a frame of the previous session can still arrive; it must not count
    // as evidence for the new one. A frame without a session in its origin is let through.
    if (const auto media = origin ? origin->mediaSessionID() : std::nullopt; media && *media != mediaSession().id()) {
        return;
    }
    // The frame that completes an activation ends here: no settlement is attempted on it, no
    // movement observes it and no reading is requested for it.
    if (completeFirstActivatedFrame(serial, update)) {
        return;
    }

    // A capture carries the position the engine had settled on, which is taken over the pipeline's
    // sample. For other frames the sample may be missing, and the calls below then receive an
    // empty position.
    const auto* capture = origin ? origin->capture() : nullptr;
    const auto sampledPosition = capture ? capture->evidence.settledEnginePosition
                                         : (pipeline ? pipeline->sampledPosition(serial, std::nullopt) : std::nullopt);
    if (pipeline) {
        // Stored before the settlement attempts and the observers, so whoever looks up this serial
        // in the pipeline finds the same position that is passed on here.
        pipeline->recordSampledPosition(sampledPosition, serial);
    }
    if (positionOperations_) {
        positionOperations_->attemptSeekSettlement();
        positionOperations_->attemptInteractiveSettlement();
    }
    traceFramePublication(serial, sampledPosition);
    if (appDrivenMovement_) {
        appDrivenMovement_->observeFrame(serial, sampledPosition, movementToken);
    }
    // A decoder command's own frame is no evidence of where playback runs.
    if (!capture) {
        neighbouringFrameProvider().framePublished(serial, sampledPosition,
            update.value_or(FramePublicationUpdate::unavailable));
    }
    engineDrivenMovement().restorer().framePublished(serial, sampledPosition);
    // A capture brings its position with it. For an ordinary frame the engine is still to be
    // asked, and the serial ties the answer to this publication.
    if (!capture) {
        playbackObservations().requestPublication(serial);
    }
}

// The first new frame after an activation with a completion takes the
// media replacement's place on screen; true when it did.
bool LibMPVPlaybackController::completeFirstActivatedFrame(std::uint64_t serial,
    std::optional<FramePublicationUpdate> update)
{
    // Four things must hold: an activation is waiting, the serial is above its baseline, the view
    // still renders this engine's context, and the publication is a new frame. An unknown update
    // compares unequal to newFrame and so does not complete anything.
    if (!firstActivatedFrame_ || !(firstActivatedFrame_->baseline < serial)
        || renderView_.activeRenderContext() != engine_->renderContext() || update != FramePublicationUpdate::newFrame) {
        return false;
    }
    // A paused load shows the frame of its settled position instead: the
    // media-load capture completes the activation.
    if (mediaLoad().requestedPaused()) {
        // Returning false sends the frame on through the rest of framePublished(), and the
        // activation stays pending for the capture.
        playbackObservations().requestMediaLoadReadiness("firstVideoFrame");
        return false;
    }
    // If the view cannot pin this serial, the completion is kept and a later new frame gets its
    // turn.
    if (!renderView_.pinFramePresentation(FramePresentationHoldOwner::mediaReplacement(), serial)) {
        return false;
    }
    // Taken out and cleared before the call, because the completion may activate again and store a
    // new pending frame. Clearing afterwards would erase that one.
    auto complete = std::move(firstActivatedFrame_->complete);
    firstActivatedFrame_.reset();
    recordLoadFrameAccepted(core_->state().position, serial, mediaSession().id());
    if (complete) {
        complete();
    }
    return true;
}

void LibMPVPlaybackController::traceFramePublication(std::uint64_t serial, std::optional<double> sampledPosition)
{
    auto& trace = PlaybackTrace::shared();
    // Tested before the snapshots are taken, so an ordinary frame does not pay for them while
    // tracing is off.
    if (!trace.isEnabled()) {
        return;
    }
    const auto transport = renderTransportTraceSnapshot();
    // The held serial may be another than the one just published: with 41 held and 42 arriving,
    // the event says isHeld with serial 41.
    const auto held = renderView_.framePresentationTraceSnapshot().heldPublicationSerial;
    trace.record(PlaybackTraceCategory::render, "render.publicationObserved",
        PlaybackTraceEvent {
            .position = sampledPosition,
            .publicationSerial = serial,
            .payload = {
                { "publicationSerial", serial },
                { "sampledTimePos", traceValueOrNull(sampledPosition) },
                { "currentTransportMode", transport.transportMode },
                { "requestedRate", transport.requestedRate },
                { "mpvSpeed", traceValueOrNull(transport.mpvSpeed) },
                { "transportGeneration", transport.transportGeneration },
                { "pipelineLineageID", traceValueOrNull(transport.pipelineLineageID) },
                { "isHeld", held.has_value() },
                { "currentHeldSerial", traceValueOrNull(held) },
            },
        });
    // The later engine reading records an event of the same name for this serial; its
    // "asynchronous" entry tells the two apart.
    if (sampledPosition) {
        trace.record(PlaybackTraceCategory::render, "render.publicationPositionSampled",
            PlaybackTraceEvent { .position = sampledPosition, .publicationSerial = serial });
    }
}

// Sends a rejected capture back to whoever may be waiting for it. Media loads and native frame
// steps are told apart first and end there; everything else is offered to both the position
// operations and the app-driven movement.
void LibMPVPlaybackController::captureRejected(const CausalFrameCapture& capture)
{
    if (capture.provenance.isMediaLoad()) {
        // Only the current session asks again. A rejected capture of replaced media is dropped, as
        // nothing waits for it any more.
        if (capture.provenance.mediaSessionID() == mediaSession().id()) {
            playbackObservations().requestMediaLoadReadiness("captureInvalidated");
        }
        return;
    }
    if (capture.evidence.isNativeFrameStep()) {
        neighbouringFrameProvider().captureRejected(capture);
        return;
    }
    if (positionOperations_) {
        positionOperations_->captureRejected(capture);
    }
    if (appDrivenMovement_) {
        appDrivenMovement_->captureRejected(capture);
    }
}

void LibMPVPlaybackController::positionPublicationReceived(std::uint64_t serial,
    const PositionPublicationProvenance& provenance, const MPVDecoderFrameEvidence& evidence)
{
    // Other stages pass through the common frame handling as well. A native step goes to the
    // stepping side alone, so its frame settles no seek and is not taken as a movement's frame.
    if (provenance.stage != PositionPublicationStage::nativeFrameStep) {
        positionFramePublished(serial, provenance, evidence);
        return;
    }
    // A step frame that nobody claims is withdrawn from the view together with its evidence.
    if (!neighbouringFrameProvider().frameCaptured(serial, provenance, evidence)) {
        renderView_.discardFramePublication(serial, evidence);
    }
}

void LibMPVPlaybackController::positionFramePublished(std::uint64_t serial,
    const PositionPublicationProvenance& provenance, const MPVDecoderFrameEvidence& evidence)
{
    // No movement token is passed, as the frame comes from a position operation. An early return
    // inside this call does not stop the operation from receiving the frame next.
    framePublished(serial, std::nullopt);
    // Without an operation to take it, the publication is discarded.
    positionOperations().framePublished(serial, provenance, evidence);
}

// Goes round framePublished(): the evidence already holds the settled position, so no engine
// reading is requested and no seek settlement is tried. The position is recorded for the serial
// before the movement judges the frame, which keeps later lookups in agreement with it.
void LibMPVPlaybackController::appDrivenMovementFramePublished(std::uint64_t serial,
    const AppDrivenMovementPublicationProvenance& provenance, const MPVDecoderFrameEvidence& evidence)
{
    const auto position = evidence.settledEnginePosition;
    if (auto* pipeline = renderView_.framePipeline()) {
        pipeline->recordSampledPosition(position, serial);
    }
    PlaybackTrace::shared().record(PlaybackTraceCategory::render, "render.appDrivenPublicationObserved", [&] {
        return PlaybackTraceEvent {
            .generationID = provenance.request.generation().rawValue(),
            .position = position,
            .requestedPosition = provenance.target,
            .publicationSerial = serial,
        };
    });
    appDrivenMovement().appDrivenMovementFramePublished(serial, provenance, position, evidence);
}

void LibMPVPlaybackController::publicationObservationReceived(const MPVPlaybackObservation& observation,
    std::uint64_t serial, const FramePublicationOrigin& origin)
{
    // Without a position the reading proves nothing about the frame, so no component hears of it
    // and no settlement is attempted.
    const auto position = observation.doubleValue("time-pos");
    if (!position) {
        return;
    }
    // Null for a frame that was not published under a movement session; such a reading still
    // serves the restorer and the settlements but never the startup.
    const auto* movement = origin.get<FramePublicationOrigin::MovementSessionObservation>();
    if (appDrivenMovement_) {
        appDrivenMovement_->observeFrame(serial, position,
            movement ? std::optional(movement->token) : std::nullopt);
    }
    engineDrivenMovement().restorer().framePublished(serial, position);
    const auto paused = observation.flagValue("pause");
    if (movement && paused) {
        // The remembered engine values change only for the start now in progress, so a late
        // reading from another token leaves them alone. They are set before the startup is
        // informed, so work it triggers already finds them current.
        if (engineDrivenMovement().startup().activeToken() == movement->token) {
            lastObservedEnginePosition_ = position;
            lastObservedEnginePaused_ = paused;
            lastObservedMPVSpeed_ = observation.doubleValue("speed");
        }
        auto& startup = engineStartup();
        startup.publicationObserved(serial, movement->token, position, *paused, observation.positionObservedAt);
        startup.positionObserved(*position, *paused, movement->token, observation.positionObservedAt);
    }
    // Tried after the movement has taken in the reading, so a settlement sees the state this frame
    // led to.
    if (positionOperations_) {
        positionOperations_->attemptSeekSettlement();
        positionOperations_->attemptInteractiveSettlement();
    }
    PlaybackTrace::shared().record(PlaybackTraceCategory::render, "render.publicationPositionSampled", [&] {
        return PlaybackTraceEvent {
            .position = position,
            .publicationSerial = serial,
            .payload = { { "asynchronous", true } },
        };
    });
}

// MARK: - Draws

void LibMPVPlaybackController::mainFrameDrawn(std::uint64_t serial)
{
    // The previous media's picture is still on screen.
    if (renderView_.framePresentationHoldOwner() == FramePresentationHoldOwner::mediaReplacement()) {
        return;
    }
    auto* pipeline = renderView_.framePipeline();
    const auto origin = pipeline ? pipeline->framePublicationOrigin(serial) : std::nullopt;
    // A cached scrub preview is a stored picture and says nothing about where the engine is. Only
    // the component that owns it hears of the draw; load anchors, frame steps and the pause
    // transition are passed over.
    if (const auto* preview = origin ? origin->get<FramePublicationOrigin::CachedScrubPreview>() : nullptr) {
        if (preview->owner.is<FramePresentationHoldOwner::LogicalClock>() && appDrivenMovement_) {
            appDrivenMovement_->frameDrawn(serial);
        } else if (preview->owner.is<FramePresentationHoldOwner::Scrubbing>() && positionOperations_) {
            positionOperations_->frameDrawn(serial);
        }
        publishDiagnostics();
        return;
    }
    // Has to come before the anchor is established: that step refuses while the decoder is
    // recovering, so in the other order the draw that ends the recovery could not settle the load
    // as well.
    mediaLoadSequence_->completeDecoderRecoveryOnDraw(origin);
    establishMediaLoadAnchorIfDrawn(serial);
    if (positionOperations_) {
        positionOperations_->frameDrawn(serial);
    }
    if (appDrivenMovement_) {
        appDrivenMovement_->frameDrawn(serial);
    }
    neighbouringFrameProvider().mainFrameDrawn(serial);
    attemptFrameNavigationAnchorSettlement();
    stablePauseTransition_->mainFrameDrawn(serial);
    publishDiagnostics();
}

// A paused load's settlement completes on the first draw of its accepted
// frame, once that frame is held for the settled pause.
void LibMPVPlaybackController::establishMediaLoadAnchorIfDrawn(std::uint64_t serial)
{
    const auto& pending = stablePauseTransition_->pendingAnchor();
    // The hold has to belong to this very settlement: with a pending generation of 7, a picture
    // held for generation 6 does not count. While the replacement hold is still on, the load is
    // not settled either; presentPreparedVideoFrame() changes the owner first.
    if (!pending || pending->reason != StablePlaybackAnchorSettlementReason::mediaLoad
        || mediaLoad().isRecoveringDecoder() || !mediaLoad().requestedPaused()
        || !engineDrivenMovement().preservedPipeline()
        || renderView_.framePresentationHoldOwner() != FramePresentationHoldOwner::settledPause(pending->generation)) {
        return;
    }
    // Copied, because pending refers to the transition's own state, which establishing the anchor
    // may change.
    const auto settlement = *pending;
    stablePauseTransition_->establishAnchor(settlement,
        settlement.proposedPosition.value_or(core_->committedPosition()), serial,
        engineDrivenMovement().pipelineLineageID(), std::nullopt);
}

// MARK: - The first picture of a media load

void LibMPVPlaybackController::mediaLoadFrameCaptured(std::optional<std::uint64_t> serial, const MediaSessionID& id,
    const MPVDecoderFrameEvidence& evidence)
{
    const auto& pending = stablePauseTransition_->pendingAnchor();
    // Every condition the commit relies on is tested here, among them the media-load command and
    // the settled position, which commitMediaLoadFrame() reads without asking again. A capture
    // that came too late or for another session fails the test and is discarded.
    const bool handled = id == mediaSession().id() && preparingMediaLoad() && pending
        && std::holds_alternative<MPVDecoderFrameEvidence::MediaLoad>(evidence.command)
        && evidence.settledEnginePosition;
    if (!handled) {
        if (serial) {
            renderView_.discardFramePublication(*serial, evidence);
        }
        return;
    }
    if (!serial) {
        // The pipeline could not render the capture.
        if (const auto url = mediaLoad().pendingURL(); url && evidence.ticket.isCurrent()) {
            // The load fails only if it is still pending and the capture's ticket is current.
            // Otherwise the capture was merely overtaken, and another one is requested.
            mediaLoadSequence_->didFailLoad(*url, MPV_ERROR_GENERIC, "The initial video frame could not be rendered.", std::nullopt);
        } else {
            playbackObservations().requestMediaLoadReadiness("captureInvalidated");
        }
        return;
    }
    // Copied before the view and the movement are called, since either may change the pending
    // anchor that the commit still needs.
    const auto settlement = *pending;
    const auto mediaReplacement = FramePresentationHoldOwner::mediaReplacement();
    // While the previous media's picture is still held, the new frame is accepted under that same
    // hold and shown later by presentPreparedVideoFrame(). With no replacement under way it goes
    // straight under the settled pause.
    const auto owner = renderView_.framePresentationHoldOwner() == mediaReplacement
        ? mediaReplacement
        : FramePresentationHoldOwner::settledPause(settlement.generation);
    // The pipeline is preserved only after the view has accepted the frame. If either step fails,
    // the frame is discarded and a new capture requested, so no picture stays without its
    // pipeline.
    const bool accepted = renderView_.acceptMediaLoadFrame(id, *serial, owner, evidence)
        && engineDrivenMovement().preserveLoadedPipeline(evidence);
    if (!accepted) {
        renderView_.discardFramePublication(*serial, evidence);
        playbackObservations().requestMediaLoadReadiness("captureInvalidated");
        return;
    }
    // Committed before the completion runs, so the completion finds the position and the observed
    // engine values in place.
    commitMediaLoadFrame(*serial, id, evidence, settlement);

    if (firstActivatedFrame_) {
        // Cleared before the call, as in completeFirstActivatedFrame(), so the completion runs
        // once and may start another activation.
        auto complete = std::move(firstActivatedFrame_->complete);
        firstActivatedFrame_.reset();
        if (complete) {
            complete();
        }
    } else if (renderView_.framePresentationTraceSnapshot().drawnPublicationSerial == serial) {
        // Drawn before it was accepted: the draw's work must not be missed.
        mainFrameDrawn(*serial);
    }
}

// Needs a capture that passed the tests in mediaLoadFrameCaptured() and a pipeline already
// preserved, because the lineage and the continuation lease are taken from it.
void LibMPVPlaybackController::commitMediaLoadFrame(std::uint64_t serial, const MediaSessionID& id,
    const MPVDecoderFrameEvidence& evidence, const StablePauseTransition::Pending& pending)
{
    auto& movement = engineDrivenMovement();
    // The position asked for is committed, not the one the frame settled on: with 12.5 proposed
    // and 12.48 reached, playback stands at 12.5 while the observed engine position below becomes
    // 12.48.
    core_->commitPosition(pending.proposedPosition.value_or(core_->committedPosition()), movement.pipelineLineageID());
    stablePauseTransition_->retainContinuation(
        movement.continuationLease(mediaSession().id(), PlaybackDirection::forward, core_->preferredSpeed()));
    lastObservedEnginePosition_ = evidence.settledEnginePosition;
    // Set without a reading: only a load that was asked to be paused gets this far.
    lastObservedEnginePaused_ = true;
    lastObservedMPVSpeed_ = std::get<MPVDecoderFrameEvidence::MediaLoad>(evidence.command).speed;
    recordLoadFrameAccepted(*evidence.settledEnginePosition, serial, id);
}

// A paused video load waits for the picture of its settled position: the
// file has loaded, its positioning seek is not pending, this controller
// renders on the main view, and nothing has yet taken the loaded pipeline.
bool LibMPVPlaybackController::preparingMediaLoad()
{
    const auto& pending = stablePauseTransition_->pendingAnchor();
    // The context is tested for null before the comparison, or two missing contexts would pass as
    // equal. Once a capture is accepted the preserved pipeline turns the answer to false, so a
    // second capture for the same load is discarded.
    return mediaLoad().requestedPaused() && !mediaLoad().awaitingPausedSeek() && core_->state().hasVideo()
        && mediaLoad().fileIsLoaded() && engine_->renderContext() && renderView_.activeRenderContext() == engine_->renderContext()
        && !mediaLoad().isRecoveringDecoder() && !engineDrivenMovement().preservedPipeline() && pending
        && pending->reason == StablePlaybackAnchorSettlementReason::mediaLoad;
}

void LibMPVPlaybackController::presentPreparedVideoFrame()
{
    const auto mediaReplacement = FramePresentationHoldOwner::mediaReplacement();
    // A playing load needs no hold from here on: its newest frame may be shown as soon as it is
    // presented.
    if (!mediaLoad().requestedPaused() && renderView_.framePresentationHoldOwner() == mediaReplacement) {
        renderView_.releaseFramePresentation(mediaReplacement, false);
    }
    // A paused load keeps its accepted frame as the settled pause's picture.
    const auto& pending = stablePauseTransition_->pendingAnchor();
    // Read before the hold is released, because the serial is needed afterwards to pin the same
    // picture again.
    const auto held = renderView_.framePresentationTraceSnapshot().heldPublicationSerial;
    if (pending && pending->reason == StablePlaybackAnchorSettlementReason::mediaLoad
        && engineDrivenMovement().preservedPipeline() && renderView_.framePresentationHoldOwner() == mediaReplacement
        && held) {
        const auto settledPause = FramePresentationHoldOwner::settledPause(pending->generation);
        // The picture changes owner in three steps: released by the replacement, held for the
        // settled pause, pinned at the same serial. With 42 held before, 42 is held after, and its
        // next draw can establish the load's anchor.
        renderView_.releaseFramePresentation(mediaReplacement, false);
        renderView_.holdFramePresentation(settledPause);
        renderView_.pinFramePresentation(settledPause, *held);
    }
    // Comes last, so the view presents under the final hold and not under the replacement's.
    renderView_.presentPreparedFrame();
    if (projectionRenderView_) {
        projectionRenderView_->presentPreparedFrame();
    }
}

void LibMPVPlaybackController::reportPreparedVideoFrameIfPossible()
{
    // Audio never passes here, and a video waits until its size is known, so the listener is not
    // told of a picture that cannot be laid out yet.
    if (!mediaLoad().fileIsLoaded() || !mediaLoad().awaitsPreparedVideo() || core_->state().mediaKind != MediaKind::video
        || !core_->state().videoSize) {
        return;
    }
    const auto path = engine_->readString(engine_->dialect().propertyName("path"));
    // The engine's own path is compared with the load, not assumed; if it cannot be read, an empty
    // value is passed on.
    const auto url = path ? std::optional<std::filesystem::path>(*path) : std::nullopt;
    // Once per load: the load then counts its first frame as reported.
    if (const auto prepared = mediaLoad().takePreparedVideoURL(url, true, true); prepared && onVideoFrameReady_) {
        // The URL is taken before the listener is tested, so the load's single report is used up
        // even when nobody listens.
        onVideoFrameReady_(*prepared);
    }
}

} // namespace orvan
