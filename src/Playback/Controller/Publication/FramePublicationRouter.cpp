/*
 * Receives the video view's callbacks and passes each published, rejected or drawn frame to the
 * components that may be waiting for it. An ordinary publication is first checked against the
 * current media, then offered to a pending activation, and after that its position is recorded and
 * the observers are told. Captures for positions and app-driven movement arrive by their own
 * callbacks, with provenance and decoder evidence. Draws follow separately and drive the
 * settlements that need a picture on screen. Installing and releasing the callbacks are a pair,
 * and each callback knows its router, so a release leaves other controllers' callbacks alone.
 */
#include "Playback/Controller/Publication/FramePublicationRouter.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Playback/Controller/Engine/MPVEngineSession.hpp"
#include "Playback/Controller/MediaLoad/MPVMediaLoadSequence.hpp"
#include "Playback/Controller/Observation/PlaybackObservationPublisher.hpp"
#include "Playback/Controller/Pause/PlaybackPauseExecutor.hpp"
#include "Playback/Controller/PlaybackComponents.hpp"
#include "Playback/Controller/Publication/FramePublicationHost.hpp"
#include "Playback/Engine/Observation/PlaybackObservationCoordinator.hpp"
#include "Playback/Model/Control/MediaSession/PlaybackMediaSession.hpp"
#include "Playback/Model/State/PlaybackCoreReading.hpp"
#include "Playback/Movement/AppDriven/Session/AppDrivenMovement.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Playback/Stepping/MPVNeighbouringFrameProvider.hpp"
#include "Playback/Transport/StablePause/StablePauseTransition.hpp"
#include "Rendering/Pipeline/MPVFramePipeline.hpp"
#include "Rendering/Views/MPVRenderView.hpp"

#include <type_traits>
#include <utility>
#include <variant>

namespace orvan {

namespace {

// Declared without a body, so a slot that is not a std::function fails to compile.
template <class Function>
struct SignatureOf;
// Takes the call signature out of the slot's type. Installing and recognising a callback both
// derive the wrapper type this way, which keeps the two in agreement.
template <class Signature>
struct SignatureOf<std::function<Signature>> {
    using Type = Signature;
};

// A callback the router installs on a video view. It reaches the router
// only while its controller lives, and tells whose it is: several
// controllers share the views while media is replaced, and one shutting
// down takes back only its own.
template <class Signature>
class ViewCallback;

// The handler is a plain function pointer, so a lambda passed for it cannot capture; all it works
// on comes through the router argument.
template <class Result, class... Args>
class ViewCallback<Result(Args...)> {
public:
    using Handler = Result (*)(FramePublicationRouter&, Args...);
    using Fallback = std::conditional_t<std::is_void_v<Result>, std::monostate, Result>;

    // For a void signature the fallback is an empty placeholder; otherwise it defaults to a
    // value-initialised result unless the caller names one.
    ViewCallback(std::weak_ptr<FramePublicationRouter> router, Handler handler, Fallback whenGone = {})
        : router_(std::move(router))
        , handler_(handler)
        , whenGone_(std::move(whenGone))
    {
    }

    Result operator()(Args... args) const
    {
        // The lock is held for the whole call, so the router stays valid even if the handler
        // causes the last other reference to its controller to be dropped.
        if (const auto router = router_.lock()) {
            return handler_(*router, std::forward<Args>(args)...);
        }
        if constexpr (!std::is_void_v<Result>) {
            return whenGone_;
        }
    }

    // Also while the controller is being destroyed.
    bool belongsTo(const std::weak_ptr<FramePublicationRouter>& router) const
    {
        // Compares the owners, not the pointers. This still works when the references have
        // expired, where locking would give null on both sides and could not tell two controllers
        // apart.
        return !router_.owner_before(router) && !router.owner_before(router_);
    }

private:
    std::weak_ptr<FramePublicationRouter> router_;
    Handler handler_;
    Fallback whenGone_;
};

template <class Callback>
using ViewCallbackFor = ViewCallback<typename SignatureOf<Callback>::Type>;

// Overwrites whatever the slot holds, another controller's callback included. The handler's type
// is not deduced from the argument, which is what lets a captureless lambda convert to the
// function pointer.
template <class Callback>
void install(Callback& slot, const std::weak_ptr<FramePublicationRouter>& router,
    typename ViewCallbackFor<Callback>::Handler handler)
{
    slot = ViewCallbackFor<Callback>(router, handler);
}

template <class Callback>
bool isOwn(const Callback& slot, const std::weak_ptr<FramePublicationRouter>& router)
{
    // The lookup matches the exact stored type, so an empty slot or a callable of another kind
    // gives null and counts as foreign.
    const auto* own = slot.template target<ViewCallbackFor<Callback>>();
    return own && own->belongsTo(router);
}

template <class Callback>
void releaseIfOwn(Callback& slot, const std::weak_ptr<FramePublicationRouter>& router)
{
    // If controller A installed first and B has since taken the slot, a release by A leaves B's
    // callback in place.
    if (isOwn(slot, router)) {
        slot = nullptr;
    }
}

} // namespace

void FramePublicationRouter::recordLoadFrameAccepted(double position, std::uint64_t serial, const MediaSessionID& id)
{
    PlaybackTrace::shared().record(PlaybackTraceCategory::presentation, "media.loadFrameAccepted", [&] {
        return PlaybackTraceEvent {
            .position = position,
            .publicationSerial = serial,
            .payload = { { "mediaSessionID", id.rawValue().toString() } },
        };
    });
}

// The hold is made from a pointer that aims at this router but shares the host's ownership. A
// callback can therefore lock the router just as long as the host lives, and keeps the host alive
// while it runs. The host must be alive here, as it is also dereferenced.
FramePublicationRouter::FramePublicationRouter(Collaborators collaborators)
    : callbackHold_(std::shared_ptr<FramePublicationRouter>(collaborators.host.lock(), this))
    , host_(*collaborators.host.lock())
    , components_(collaborators.components)
    , pause_(collaborators.pause)
    , renderView_(collaborators.renderView)
    , engine_(collaborators.engine)
    , core_(collaborators.core)
    , mediaLoadSequence_(collaborators.mediaLoadSequence)
    , stablePause_(std::move(collaborators.stablePause))
    , engineDrivenMovement_(std::move(collaborators.engineDrivenMovement))
    , neighbouringFrames_(std::move(collaborators.neighbouringFrames))
{
}

// MARK: - View callbacks

void FramePublicationRouter::installRenderViewCallbacks()
{
    const auto& weak = callbackHold_;
    auto& view = renderView_;
    // Tells releaseRenderViewCallbacks that there is something to take back; without it the view
    // is not touched.
    renderViewCallbacksInstalled_ = true;
    install(view.onFramePublished, weak,
        [](FramePublicationRouter& self, std::uint64_t serial, std::optional<TransportOperationToken> token) {
            self.framePublished(serial, token);
        });
    install(view.onCaptureRejected, weak,
        [](FramePublicationRouter& self, const CausalFrameCapture& capture) { self.captureRejected(capture); });
    // Goes through positionPublicationReceived, which separates native frame steps from the other
    // position frames.
    install(view.onPositionFramePublished, weak,
        [](FramePublicationRouter& self, std::uint64_t serial, const PositionPublicationProvenance& provenance,
            const MPVDecoderFrameEvidence& evidence) { self.positionPublicationReceived(serial, provenance, evidence); });
    install(view.onAppDrivenMovementFramePublished, weak,
        [](FramePublicationRouter& self, std::uint64_t serial,
            const AppDrivenMovementPublicationProvenance& provenance, const MPVDecoderFrameEvidence& evidence) {
            self.appDrivenMovementFramePublished(serial, provenance, evidence);
        });
    install(view.onMainFrameDrawn, weak,
        [](FramePublicationRouter& self, std::uint64_t serial) { self.mainFrameDrawn(serial); });
    // Media-load captures concern the whole playback, so they go straight to the host, including
    // the failure without a serial.
    install(view.onMediaLoadFrameCaptured, weak,
        [](FramePublicationRouter& self, std::optional<std::uint64_t> serial, const MediaSessionID& id,
            const MPVDecoderFrameEvidence& evidence) { self.host_.mediaLoadFrameCaptured(serial, id, evidence); });
    using TransportSnapshot = ViewCallbackFor<std::decay_t<decltype(view.onTransportTraceSnapshot())>>;
    // This callback returns a value, so it needs an answer for when the controller is gone: a
    // snapshot whose mode reads unavailable. The decay strips reference and const from the
    // getter's type, because SignatureOf matches a plain std::function.
    view.setOnTransportTraceSnapshot(TransportSnapshot(
        weak, [](FramePublicationRouter& self) { return self.host_.renderTransportTraceSnapshot(); },
        RenderTransportTraceSnapshot { .transportMode = "unavailable" }));
}

void FramePublicationRouter::releaseRenderViewCallbacks()
{
    // A pending activation is dropped without running its completion, whether or not callbacks
    // were installed.
    firstActivatedFrame_.reset();
    // After a shutdown the view may be gone before the controller is.
    if (!renderViewCallbacksInstalled_) {
        return;
    }
    // Cleared before the slots are released, so a second release returns early.
    renderViewCallbacksInstalled_ = false;
    const auto& weak = callbackHold_;
    auto& view = renderView_;
    releaseIfOwn(view.onFramePublished, weak);
    releaseIfOwn(view.onCaptureRejected, weak);
    releaseIfOwn(view.onPositionFramePublished, weak);
    releaseIfOwn(view.onAppDrivenMovementFramePublished, weak);
    releaseIfOwn(view.onMainFrameDrawn, weak);
    releaseIfOwn(view.onMediaLoadFrameCaptured, weak);
    // This slot is changed through a setter, so the ownership test and the reset are done
    // separately here.
    if (isOwn(view.onTransportTraceSnapshot(), weak)) {
        view.setOnTransportTraceSnapshot({});
    }
}

// MARK: - The first activated frame

void FramePublicationRouter::awaitFirstActivatedFrame(std::uint64_t baseline, std::function<void()> complete)
{
    // Replaces an activation that is still waiting; the earlier completion is not run.
    firstActivatedFrame_ = FirstActivatedFrame { baseline, std::move(complete) };
}

// An activation must be pending: it is dereferenced without a test.
void FramePublicationRouter::completeFirstActivatedFrameWithLoadFrame()
{
    // Taken out and cleared before it runs, so a completion that awaits another activation does
    // not have its new entry wiped.
    auto complete = std::move(firstActivatedFrame_->complete);
    firstActivatedFrame_.reset();
    if (complete) {
        complete();
    }
}

// MARK: - Publications

void FramePublicationRouter::framePublished(std::uint64_t serial,
    std::optional<TransportOperationToken> movementToken)
{
    // Without a pipeline the origin, update and sampled position are empty, but the observers
    // below are still told about the serial.
    auto* pipeline = renderView_.framePipeline();
    const auto origin = pipeline ? pipeline->framePublicationOrigin(serial) : std::nullopt;
    const auto update = pipeline ? pipeline->framePublicationUpdate(serial) : std::nullopt;
    // Drops a frame known to come from other media. A frame whose origin names no session passes.
    if (const auto media = origin ? origin->mediaSessionID() : std::nullopt; media && *media != components_.mediaSession().id()) {
        return;
    }
    // A frame taken by the activation goes no further, so none of the observers below see it.
    if (completeFirstActivatedFrame(serial, update)) {
        return;
    }

    const auto* capture = origin ? origin->capture() : nullptr;
    // A captured frame carries the position its decoder command settled at, which is preferred to
    // the pipeline's sample.
    const auto sampledPosition = capture ? capture->evidence.settledEnginePosition
                                         : (pipeline ? pipeline->sampledPosition(serial, std::nullopt) : std::nullopt);
    if (pipeline) {
        // Recorded ahead of the settlement attempts and observers, so the position is already
        // filed under this serial when they run.
        pipeline->recordSampledPosition(sampledPosition, serial);
    }
    // Uses the operations just if they exist; a publication does not create them. The app-driven
    // movement below is treated the same way.
    if (auto* operations = components_.madePositionOperations()) {
        operations->attemptSeekSettlement();
        operations->attemptInteractiveSettlement();
    }
    traceFramePublication(serial, sampledPosition);
    if (auto* movement = components_.madeAppDrivenMovement()) {
        movement->observeFrame(serial, sampledPosition, movementToken);
    }
    // A decoder command's own frame is no evidence of where playback runs.
    if (!capture) {
        neighbouringFrames_->framePublished(serial, sampledPosition,
            update.value_or(FramePublicationUpdate::unavailable));
    }
    // The restorer is told about captured frames too, which is why the capture test is made
    // separately before and after it.
    engineDrivenMovement_->restorer().framePublished(serial, sampledPosition);
    if (!capture) {
        components_.observationPublisher().playbackObservations().requestPublication(serial);
    }
}

// The first new frame after an activation with a completion takes the
// media replacement's place on screen; true when it did.
bool FramePublicationRouter::completeFirstActivatedFrame(std::uint64_t serial,
    std::optional<FramePublicationUpdate> update)
{
    // The frame must be newer than the baseline, come while the view draws with this engine's
    // context, and be a new picture. With a baseline of 41, serial 41 is passed over and 42 can
    // complete. A missing update never equals newFrame, so without a pipeline nothing completes
    // here.
    if (!firstActivatedFrame_ || !(firstActivatedFrame_->baseline < serial)
        || renderView_.activeRenderContext() != engine_.renderContext() || update != FramePublicationUpdate::newFrame) {
        return false;
    }
    // A paused load shows the frame of its settled position instead: the
    // media-load capture completes the activation.
    if (mediaLoadSequence_.coordinator().requestedPaused()) {
        components_.observationPublisher().playbackObservations().requestMediaLoadReadiness("firstVideoFrame");
        return false;
    }
    // The frame is pinned before anything is completed. If that fails the activation stays
    // pending, and a later frame can try again.
    if (!renderView_.pinFramePresentation(FramePresentationHoldOwner::mediaReplacement(), serial)) {
        return false;
    }
    auto complete = std::move(firstActivatedFrame_->complete);
    firstActivatedFrame_.reset();
    // Traced before the completion runs, so the entry holds the position and session in force when
    // the frame was accepted.
    recordLoadFrameAccepted(core_.state().position, serial, components_.mediaSession().id());
    if (complete) {
        complete();
    }
    return true;
}

void FramePublicationRouter::traceFramePublication(std::uint64_t serial, std::optional<double> sampledPosition)
{
    auto& trace = PlaybackTrace::shared();
    // Tested up front because the payload needs snapshots from the host and the view, which would
    // otherwise be taken for each frame.
    if (!trace.isEnabled()) {
        return;
    }
    const auto transport = host_.renderTransportTraceSnapshot();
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
    // The second event is left out when no position is known, so its position is never empty.
    if (sampledPosition) {
        trace.record(PlaybackTraceCategory::render, "render.publicationPositionSampled",
            PlaybackTraceEvent { .position = sampledPosition, .publicationSerial = serial });
    }
}

void FramePublicationRouter::captureRejected(const CausalFrameCapture& capture)
{
    // Sorts a rejected capture by what asked for it: a media load, a native frame step, or else a
    // position operation or app-driven movement, both of which are told if they exist.
    if (capture.provenance.isMediaLoad()) {
        // A rejection that belongs to earlier media is ignored, so it cannot prompt a readiness
        // check for the current load.
        if (capture.provenance.mediaSessionID() == components_.mediaSession().id()) {
            components_.observationPublisher().playbackObservations().requestMediaLoadReadiness("captureInvalidated");
        }
        return;
    }
    if (capture.evidence.isNativeFrameStep()) {
        neighbouringFrames_->captureRejected(capture);
        return;
    }
    if (auto* operations = components_.madePositionOperations()) {
        operations->captureRejected(capture);
    }
    if (auto* movement = components_.madeAppDrivenMovement()) {
        movement->captureRejected(capture);
    }
}

// Native frame steps go to the neighbouring-frame provider alone and skip framePublished, so they
// trigger no seek settlement or observation request.
void FramePublicationRouter::positionPublicationReceived(std::uint64_t serial,
    const PositionPublicationProvenance& provenance, const MPVDecoderFrameEvidence& evidence)
{
    if (provenance.stage != PositionPublicationStage::nativeFrameStep) {
        positionFramePublished(serial, provenance, evidence);
        return;
    }
    // False means the provider did not take the frame, and the view is then told to discard the
    // publication.
    if (!neighbouringFrames_->frameCaptured(serial, provenance, evidence)) {
        renderView_.discardFramePublication(serial, evidence);
    }
}

void FramePublicationRouter::positionFramePublished(std::uint64_t serial,
    const PositionPublicationProvenance& provenance, const MPVDecoderFrameEvidence& evidence)
{
    // General handling goes first, so the position is recorded before the operation receives the
    // frame with its evidence. The operation receives it even when framePublished returned early.
    // There is no movement token, as no movement asked for this frame.
    framePublished(serial, std::nullopt);
    // Without an operation to take it, the publication is discarded.
    components_.positionOperations().framePublished(serial, provenance, evidence);
}

// Skips framePublished as well: the position comes from the evidence, and the frame goes to the
// app-driven movement alone.
void FramePublicationRouter::appDrivenMovementFramePublished(std::uint64_t serial,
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
    components_.appDrivenMovement()->appDrivenMovementFramePublished(serial, provenance, position, evidence);
}

// MARK: - Draws

void FramePublicationRouter::mainFrameDrawn(std::uint64_t serial)
{
    // The previous media's picture is still on screen.
    if (renderView_.framePresentationHoldOwner() == FramePresentationHoldOwner::mediaReplacement()) {
        return;
    }
    auto* pipeline = renderView_.framePipeline();
    const auto origin = pipeline ? pipeline->framePublicationOrigin(serial) : std::nullopt;
    // A cached preview shows a stored picture, so it must not complete a recovery, load or pause.
    // Just the component that holds the presentation is told: the movement for the logical clock,
    // the operations for scrubbing. With another holder, or if that component was never made, only
    // diagnostics are published.
    if (const auto* preview = origin ? origin->get<FramePublicationOrigin::CachedScrubPreview>() : nullptr) {
        if (auto* movement = components_.madeAppDrivenMovement();
            preview->owner.is<FramePresentationHoldOwner::LogicalClock>() && movement) {
            movement->frameDrawn(serial);
        } else if (auto* operations = components_.madePositionOperations();
                   preview->owner.is<FramePresentationHoldOwner::Scrubbing>() && operations) {
            operations->frameDrawn(serial);
        }
        components_.observationPublisher().publishDiagnostics();
        return;
    }
    // Decoder recovery and the media-load anchor are dealt with first, ahead of the components
    // that work within loaded media.
    mediaLoadSequence_.completeDecoderRecoveryOnDraw(origin);
    host_.establishMediaLoadAnchorIfDrawn(serial);
    if (auto* operations = components_.madePositionOperations()) {
        operations->frameDrawn(serial);
    }
    if (auto* movement = components_.madeAppDrivenMovement()) {
        movement->frameDrawn(serial);
    }
    neighbouringFrames_->mainFrameDrawn(serial);
    // Attempted after the neighbouring-frame provider has heard of the draw, so the settlement can
    // count on it.
    pause_.attemptFrameNavigationAnchorSettlement();
    stablePause_->mainFrameDrawn(serial);
    // Published last, so the diagnostics include what the settlements above have changed.
    components_.observationPublisher().publishDiagnostics();
}

} // namespace orvan
