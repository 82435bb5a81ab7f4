#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Playback/Controller/Observation/PlaybackObservationPublisher.hpp"
#include "Playback/Controller/Pause/PlaybackPauseExecutor.hpp"
#include "Playback/Controller/Publication/FramePublicationHost.hpp"
#include "Playback/Controller/Publication/FramePublicationRouter.hpp"
#include "Playback/Controller/Transport/PlaybackTransportExecutor.hpp"
#include "Playback/Engine/Observation/PlaybackObservationCoordinator.hpp"
#include "Playback/Movement/AppDriven/Session/AppDrivenMovement.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"
#include "Playback/Movement/EngineDriven/Startup/EngineDrivenStartup.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Playback/Stepping/MPVNeighbouringFrameProvider.hpp"
#include "Rendering/Pipeline/MPVFramePipeline.hpp"
#include "Rendering/Views/MPVRenderView.hpp"

#include <type_traits>
#include <utility>
#include <variant>

// The controller's side of the video views: the renderer activated for the
// loaded media, and what the frame publication router asks of the playback.
// The first picture of a media load is accepted, kept and presented here too.
#include <mpv/client.h>

namespace orvan {

namespace {

std::optional<FrameRenderSize> renderedVideoSize(const PlaybackState& state)
{
    if (!state.videoSize) {
        return std::nullopt;
    }
    return FrameRenderSize { state.videoSize->width, state.videoSize->height };
}

} // namespace

class LibMPVPlaybackController::FramePublicationSide final : public FramePublicationHost {
public:
    explicit FramePublicationSide(LibMPVPlaybackController& controller)
        : controller_(controller)
    {
    }

    RenderTransportTraceSnapshot renderTransportTraceSnapshot() override
    {
        return controller_.renderTransportTraceSnapshot();
    }
    void establishMediaLoadAnchorIfDrawn(std::uint64_t serial) override
    {
        controller_.establishMediaLoadAnchorIfDrawn(serial);
    }
    void mediaLoadFrameCaptured(std::optional<std::uint64_t> serial, const MediaSessionID& id,
        const MPVDecoderFrameEvidence& evidence) override
    {
        controller_.mediaLoadFrameCaptured(serial, id, evidence);
    }

private:
    LibMPVPlaybackController& controller_;
};

// Made once the controller is owned, after the media load sequence and the
// neighbouring frame provider: the view's callbacks hold it weakly.
void LibMPVPlaybackController::makeFramePublicationRouter()
{
    framePublicationSide_ = std::make_shared<FramePublicationSide>(*this);
    framePublicationRouter_ = std::make_unique<FramePublicationRouter>(FramePublicationRouter::Collaborators {
        .host = std::shared_ptr<FramePublicationHost>(shared_from_this(), framePublicationSide_.get()),
        .components = components(),
        .renderView = renderView_,
        .engine = *engine_,
        .core = *core_,
        .mediaLoadSequence = *mediaLoadSequence_,
        .stablePause = stablePauseTransition_,
        .engineDrivenMovement = (engineDrivenMovement(), engineDrivenMovement_),
        .neighbouringFrames = (neighbouringFrameProvider(), neighbouringFrameProvider_),
        .pause = *pauseExecutor_,
    });
}

// MARK: - Activation

void LibMPVPlaybackController::activateVideoRenderer(std::function<void()> onFirstFramePublished)
{
    framePublicationRouter_->installRenderViewCallbacks();
    const auto mediaReplacement = FramePresentationHoldOwner::mediaReplacement();
    if (onFirstFramePublished) {
        // The previous picture stays until the first frame of this media.
        renderView_.holdFramePresentation(mediaReplacement);
    } else {
        renderView_.releaseFramePresentation(mediaReplacement, false);
        renderView_.releaseFramePresentation(std::nullopt, false);
    }
    const auto videoSize = renderedVideoSize(core_->state());
    const auto configuredSerial = renderView_.activate(engine_->renderContext(), videoSize, decoderExecution_);
    auto* pipeline = renderView_.framePipeline();
    framePublicationRouter_->forgetFirstActivatedFrame();
    if (onFirstFramePublished) {
        const auto baseline = configuredSerial ? *configuredSerial
                                               : (pipeline ? pipeline->latestFramePublicationSerial() : 0);
        framePublicationRouter_->awaitFirstActivatedFrame(baseline, std::move(onFirstFramePublished));
    }
    if (projectionRenderView_) {
        projectionRenderView_->activate(engine_->renderContext(), std::nullopt, nullptr);
    }
    installRenderDemand();
    renderView_.updateVideoSize(videoSize, engine_->renderContext());
    observationPublisher_->playbackObservations().requestMediaLoadReadiness("rendererActivated");
}

// From the start, not only once active: an engine loading beside the one
// on screen has its renderer's requests answered by the pipeline.
void LibMPVPlaybackController::installRenderDemand()
{
    if (!engine_->renderContext()) {
        return;
    }
    auto* pipeline = renderView_.framePipeline();
    // Runs on the engine's render-update thread: it only reaches the
    // pipeline, which is safe from any thread, and never the view.
    std::weak_ptr<MPVFramePipeline> demanded = pipeline ? pipeline->weak_from_this() : std::weak_ptr<MPVFramePipeline>();
    engine_->renderUpdates().setOnRenderDemand([demanded, context = engine_->renderContext()] {
        if (const auto target = demanded.lock()) {
            target->requestRender(context);
        }
    });
}

RenderTransportTraceSnapshot LibMPVPlaybackController::renderTransportTraceSnapshot()
{
    const auto& transport = mediaSession().transport();
    return {
        .transportMode = observationPublisher_->transportModeDescription(),
        .requestedRate = transportExecutor_->requestedTransportRate(),
        .mpvSpeed = observationPublisher_->lastObservedMPVSpeed(),
        .transportGeneration = transport.transportGeneration().rawValue(),
        .pipelineLineageID = engineDrivenMovement().pipelineLineageID(),
    };
}

void LibMPVPlaybackController::setProjectionRenderingEnabled(bool enabled)
{
    projectionRenderingEnabled_ = enabled;
    renderView_.setProjectionRenderingEnabled(enabled);
    if (enabled) {
        renderView_.updateVideoSize(renderedVideoSize(core_->state()), engine_->renderContext());
    }
    // A disabled projection view keeps whatever repaint is pending: the
    // toolkit cannot withdraw one, and it draws the last picture it had.
}

// MARK: - Draws

// A paused load's settlement completes on the first draw of its accepted
// frame, once that frame is held for the settled pause.
void LibMPVPlaybackController::establishMediaLoadAnchorIfDrawn(std::uint64_t serial)
{
    const auto& pending = stablePauseTransition_->pendingAnchor();
    if (!pending || pending->reason != StablePlaybackAnchorSettlementReason::mediaLoad
        || mediaLoad().isRecoveringDecoder() || !mediaLoad().requestedPaused()
        || !engineDrivenMovement().preservedPipeline()
        || renderView_.framePresentationHoldOwner() != FramePresentationHoldOwner::settledPause(pending->generation)) {
        return;
    }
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
            mediaLoadSequence_->didFailLoad(*url, MPV_ERROR_GENERIC, "The initial video frame could not be rendered.", std::nullopt);
        } else {
            observationPublisher_->playbackObservations().requestMediaLoadReadiness("captureInvalidated");
        }
        return;
    }
    const auto settlement = *pending;
    const auto mediaReplacement = FramePresentationHoldOwner::mediaReplacement();
    const auto owner = renderView_.framePresentationHoldOwner() == mediaReplacement
        ? mediaReplacement
        : FramePresentationHoldOwner::settledPause(settlement.generation);
    const bool accepted = renderView_.acceptMediaLoadFrame(id, *serial, owner, evidence)
        && engineDrivenMovement().preserveLoadedPipeline(evidence);
    if (!accepted) {
        renderView_.discardFramePublication(*serial, evidence);
        observationPublisher_->playbackObservations().requestMediaLoadReadiness("captureInvalidated");
        return;
    }
    commitMediaLoadFrame(*serial, id, evidence, settlement);

    if (framePublicationRouter_->awaitsFirstActivatedFrame()) {
        framePublicationRouter_->completeFirstActivatedFrameWithLoadFrame();
    } else if (renderView_.framePresentationTraceSnapshot().drawnPublicationSerial == serial) {
        // Drawn before it was accepted: the draw's work must not be missed.
        framePublicationRouter_->mainFrameDrawn(*serial);
    }
}

void LibMPVPlaybackController::commitMediaLoadFrame(std::uint64_t serial, const MediaSessionID& id,
    const MPVDecoderFrameEvidence& evidence, const StablePauseTransition::Pending& pending)
{
    auto& movement = engineDrivenMovement();
    core_->commitPosition(pending.proposedPosition.value_or(core_->committedPosition()), movement.pipelineLineageID());
    stablePauseTransition_->retainContinuation(
        movement.continuationLease(mediaSession().id(), PlaybackDirection::forward, core_->preferredSpeed()));
    observationPublisher_->observeSettledPause(evidence.settledEnginePosition,
        std::get<MPVDecoderFrameEvidence::MediaLoad>(evidence.command).speed);
    FramePublicationRouter::recordLoadFrameAccepted(*evidence.settledEnginePosition, serial, id);
}

// A paused video load waits for the picture of its settled position: the
// file has loaded, its positioning seek is not pending, this controller
// renders on the main view, and nothing has yet taken the loaded pipeline.
bool LibMPVPlaybackController::preparingMediaLoad()
{
    const auto& pending = stablePauseTransition_->pendingAnchor();
    return mediaLoad().requestedPaused() && !mediaLoad().awaitingPausedSeek() && core_->state().hasVideo()
        && mediaLoad().fileIsLoaded() && engine_->renderContext() && renderView_.activeRenderContext() == engine_->renderContext()
        && !mediaLoad().isRecoveringDecoder() && !engineDrivenMovement().preservedPipeline() && pending
        && pending->reason == StablePlaybackAnchorSettlementReason::mediaLoad;
}

void LibMPVPlaybackController::presentPreparedVideoFrame()
{
    const auto mediaReplacement = FramePresentationHoldOwner::mediaReplacement();
    if (!mediaLoad().requestedPaused() && renderView_.framePresentationHoldOwner() == mediaReplacement) {
        renderView_.releaseFramePresentation(mediaReplacement, false);
    }
    // A paused load keeps its accepted frame as the settled pause's picture.
    const auto& pending = stablePauseTransition_->pendingAnchor();
    const auto held = renderView_.framePresentationTraceSnapshot().heldPublicationSerial;
    if (pending && pending->reason == StablePlaybackAnchorSettlementReason::mediaLoad
        && engineDrivenMovement().preservedPipeline() && renderView_.framePresentationHoldOwner() == mediaReplacement
        && held) {
        const auto settledPause = FramePresentationHoldOwner::settledPause(pending->generation);
        renderView_.releaseFramePresentation(mediaReplacement, false);
        renderView_.holdFramePresentation(settledPause);
        renderView_.pinFramePresentation(settledPause, *held);
    }
    renderView_.presentPreparedFrame();
    if (projectionRenderView_) {
        projectionRenderView_->presentPreparedFrame();
    }
}

void LibMPVPlaybackController::reportPreparedVideoFrameIfPossible()
{
    if (!mediaLoad().fileIsLoaded() || !mediaLoad().awaitsPreparedVideo() || core_->state().mediaKind != MediaKind::video
        || !core_->state().videoSize) {
        return;
    }
    const auto path = engine_->readString(engine_->dialect().propertyName("path"));
    const auto url = path ? std::optional<std::filesystem::path>(*path) : std::nullopt;
    // Once per load: the load then counts its first frame as reported.
    if (const auto prepared = mediaLoad().takePreparedVideoURL(url, true, true); prepared && onVideoFrameReady_) {
        onVideoFrameReady_(*prepared);
    }
}

} // namespace orvan
