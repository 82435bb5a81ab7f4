#pragma once

#include "Diagnostics/Trace/Semantic/Ownership/FramePresentationTraceSnapshot.hpp"
#include "Playback/Engine/Decoder/MPVDecoderFrameEvidence.hpp"
#include "Playback/MainView/FramePresentationHold.hpp"
#include "Playback/MainView/FramePresentationHoldOwner.hpp"
#include "Playback/MainView/Provenance/AppDrivenMovementPublicationProvenance.hpp"
#include "Playback/MainView/Provenance/CausalFrameCapture.hpp"
#include "Playback/MainView/Provenance/FramePublicationOrigin.hpp"
#include "Playback/MainView/Provenance/FramePublicationUpdate.hpp"
#include "Playback/MainView/Provenance/PositionPublicationProvenance.hpp"
#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Playback/Model/Identities/PositionOperationToken.hpp"
#include "Playback/Model/Identities/PreviewOperationToken.hpp"
#include "Playback/Model/Identities/TransportOperationToken.hpp"
#include "Playback/Transport/PlaybackTransportAnchor.hpp"
#include "Rendering/Frames/DrawnStepPreview.hpp"
#include "Rendering/Frames/Render/FrameRenderBackend.hpp"
#include "Rendering/Frames/Render/FrameRenderJob.hpp"
#include "Rendering/Frames/Render/FrameRenderQueue.hpp"
#include "Rendering/Frames/RenderTransportTraceSnapshot.hpp"
#include "Rendering/Pipeline/FramePipelineState.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

struct mpv_render_context;

namespace orvan {

class MPVDecoderExecutionDomain;

// The render worker behind a video view. It asks the engine's render API for
// frames on a serial render queue of its own, renders each into one of five
// offscreen frame slots, fences it and publishes it with a serial and its
// origin; the main thread draws a published or held slot later. Rendering
// never waits for drawing: the slot protection rules and GPU fences keep the
// two sides apart.
//
// Threads: requestRender from any thread; configure, stopAndReleaseFrames,
// performRenderAPI and the callbacks on the main thread; everything that
// touches OpenGL on the render queue. One lock guards the shared state; it
// is never held across an engine call, an OpenGL call, a callback or the
// trace's lock, and a decoder domain's lock is always taken before it.
class MPVFramePipeline final : public std::enable_shared_from_this<MPVFramePipeline> {
public:
    using RenderJob = FrameRenderJob;
    using Slot = FrameSlot;
    static constexpr std::size_t slotCount = FramePipelineState::slotCount;
    // While every slot is protected the loop looks again this often (a draw
    // usually frees a slot within a millisecond); freeing a slot wakes it
    // at once.
    static constexpr double blockedRetryDelay = 0.001;

    // OpenGL on a render thread of its own, sharing with the views' context
    // group; none when no OpenGL context can be had. Main thread.
    static std::shared_ptr<MPVFramePipeline> createOpenGL();
    static std::shared_ptr<MPVFramePipeline> create(std::unique_ptr<FrameRenderBackend> backend,
        std::unique_ptr<FrameRenderQueue> queue);
    ~MPVFramePipeline();
    MPVFramePipeline(const MPVFramePipeline&) = delete;
    MPVFramePipeline& operator=(const MPVFramePipeline&) = delete;

    // Callbacks, set and called on the main thread; each is read when it fires.
    std::function<void(std::uint64_t serial, std::optional<TransportOperationToken> movementToken)> onFramePublished;
    std::function<void(std::uint64_t serial, const PositionPublicationProvenance&, const MPVDecoderFrameEvidence&)>
        onPositionFramePublished;
    std::function<void(std::uint64_t serial, const AppDrivenMovementPublicationProvenance&, const MPVDecoderFrameEvidence&)>
        onAppDrivenMovementFramePublished;
    std::function<void(const CausalFrameCapture&)> onCaptureRejected;
    // Without a serial when the first frame of the media could not be rendered.
    std::function<void(std::optional<std::uint64_t> serial, const MediaSessionID&, const MPVDecoderFrameEvidence&)>
        onMediaLoadFrameCaptured;
    std::function<RenderTransportTraceSnapshot()> transportTraceSnapshot;

    // Applies a configuration and returns the latest publication serial.
    // A change of render context or decoder domain is a core change: it
    // forgets movement, holds (but a media replacement's), retained and
    // causal state, and forces a render. Main thread.
    std::uint64_t configure(bool enabled, mpv_render_context* context, FrameRenderSize targetSize,
        const std::shared_ptr<MPVDecoderExecutionDomain>& execution, bool preservingRenderSize);
    // The engine's render update for the given render context, the active
    // one's or another's. Any thread.
    void requestRender(mpv_render_context* context);
    // Runs the body on the render queue with the OpenGL context current and
    // returns its result; waits for it. Never call it from the render queue.
    template <class Body>
    std::invoke_result_t<Body&> performRenderAPI(Body&& body);
    // Disables the pipeline for good and frees every OpenGL object.
    void stopAndReleaseFrames();
    // The engine frees the render context: nothing the pipeline noted of it
    // may pass to another context made at the same address. Render queue.
    void forgetRenderContext(mpv_render_context* context);
    // The largest extended-range potential among the screens; 1 is none.
    void setMaximumScreenPotential(double potential);

    // From the returned serial on, published frames of jobs carrying the
    // token belong to that movement session; earlier jobs are stale. Any
    // thread that does not hold the pipeline's lock.
    std::uint64_t establishMovementPublicationBaseline(const TransportOperationToken& token);
    // Tells the requester (trace and onCaptureRejected, always on a later
    // main-loop turn) that its capture will not be published. The lease must
    // no longer hold the capture. Never under the pipeline's lock.
    void rejectCapture(const CausalFrameCapture& capture);

    // Positions and origins of recent publications.
    std::optional<double> sampledPosition(std::optional<std::uint64_t> serial,
        const std::optional<MediaSessionID>& mediaSessionID) const;
    void recordSampledPosition(std::optional<double> position, std::uint64_t serial);
    bool recordObservedPosition(std::optional<double> position, std::uint64_t serial, const FramePublicationOrigin& origin);
    std::optional<FramePublicationOrigin> framePublicationOrigin(std::uint64_t serial) const;
    std::optional<FramePublicationUpdate> framePublicationUpdate(std::uint64_t serial) const;
    std::uint64_t latestFramePublicationSerial() const;

    // Causal captures: the next rendered frame bound to one decoder
    // command's evidence. A request that fails its checks is reported only
    // through onCaptureRejected; a media load that finds the lease busy is
    // dropped silently. Main thread.
    void publishCurrentFrame(const PositionPublicationProvenance& provenance, const MPVDecoderFrameEvidence& evidence);
    void publishAppDrivenMovementFrame(const AppDrivenMovementPublicationProvenance& provenance,
        const MPVDecoderFrameEvidence& evidence);
    void captureMediaLoadFrame(const MediaSessionID& id, const MPVDecoderFrameEvidence& evidence);
    // Taking the frame published for a capture; false changes nothing.
    bool acceptCausalPublication(const std::optional<FramePresentationHoldOwner>& owner,
        const CausalFramePublicationProvenance& provenance, std::uint64_t publicationSerial);
    // The acceptance of a media load's first frame, decided under the
    // decoder domain's lock so that no decoder command can fall between the
    // revision check and the acceptance.
    bool acceptMediaLoadFrame(const MediaSessionID& id, std::uint64_t publicationSerial,
        const FramePresentationHoldOwner& owner, const MPVDecoderFrameEvidence& evidence);
    bool pinAppDrivenMovementLease(const FramePresentationHoldOwner& owner,
        const AppDrivenMovementPublicationProvenance& provenance,
        std::uint64_t publicationSerial);
    bool retainAppDrivenMovementLease(const FramePresentationHoldOwner& owner,
        const AppDrivenMovementPublicationProvenance& provenance,
        std::uint64_t publicationSerial);
    bool retainPositionPublication(const FramePresentationHoldOwner& owner,
        const PositionPublicationProvenance& provenance, std::uint64_t publicationSerial);
    void discardApplicationDrivenPublication(const PreviewOperationToken& request);
    void discardPositionPublications(const PositionOperationToken& token);
    void discardFramePublication(std::uint64_t serial, const MPVDecoderFrameEvidence& evidence);

    // Presentation holds: one owner decides the picture on screen. Every
    // operation naming an owner acts only for the current one. Main thread.
    FramePresentationHold holdPresentation(const FramePresentationHoldOwner& owner);
    bool transferPresentation(const FramePresentationHoldOwner& from, const FramePresentationHoldOwner& to,
        std::optional<std::uint64_t> retaining);
    std::optional<FramePresentationHold> holdSettledPausePresentation(const FramePresentationHoldOwner& owner,
        std::uint64_t expectedLatestSerial);
    bool pinPresentation(const FramePresentationHoldOwner& owner, std::uint64_t publicationSerial);
    bool retainPresentation(const FramePresentationHoldOwner& owner, std::uint64_t publicationSerial);
    void discardRetainedPresentation(const FramePresentationHoldOwner& owner);
    // From now until the owner's hold ends, the engine's redraws of the held
    // frame replace it on screen; true when the owner holds.
    bool followHeldPictureRedraws(const FramePresentationHoldOwner& owner);
    bool revealPresentation(const FramePresentationHoldOwner& owner, std::uint64_t publicationSerial);
    bool releasePresentation(const std::optional<FramePresentationHoldOwner>& owner, bool showLatest);
    // True when the main surface must redraw to show the step's origin.
    bool restoreStepOrigin();
    std::optional<DrawnStepPreview> drawnStepPreview() const;
    // A step given up before the engine caught up with its cached pictures
    // leaves the one drawn on screen: no rollback to the step's origin.
    std::optional<DrawnStepPreview> keepDrawnStepPreview();
    // The cached step picture the main surface shows, held or not.
    std::optional<DrawnStepPreview> drawnCachedStepPicture() const;
    // The drawn cached step preview of that serial becomes the published
    // picture and the step's hold ends; it is on screen already.
    bool revealStepPreview(std::uint64_t publicationSerial);
    bool hasRetainedInitialPicture() const;
    std::optional<FramePresentationHoldOwner> presentationHoldOwner() const;
    FramePresentationTraceSnapshot traceSnapshot() const;
    // What the video view does around a release: a native step that gives
    // up its preview first puts the step's origin back and has it drawn on
    // the main surface at once (drawMainNow), so the hold ends on the frame
    // the step started from.
    bool releaseFramePresentation(const std::optional<FramePresentationHoldOwner>& owner, bool showLatest,
        const std::function<void()>& drawMainNow);
    // Turns the step preview on screen into the start of tracking: pinned,
    // redisplayed, and handed from the native step to frame navigation.
    std::optional<PlaybackTransportAnchor> takeStepPreviewForTracking(const std::function<void()>& redisplay);

    // A look at the pipeline's state under its lock, for views and tests.
    // The body must not call out (no engine, OpenGL, callback or trace calls).
    template <class Body>
    decltype(auto) inspect(Body&& body) const
    {
        std::lock_guard guard(lock_);
        return std::forward<Body>(body)(static_cast<const FramePipelineState&>(state_));
    }
    // Demand and force for the next render, and a drain unless one is
    // already scheduled: what a capture request does once it is expected.
    void requestForcedRender();
    // Something that protected a slot let go of it (a draw ended, a hold
    // was released, a causal frame was accepted or discarded): a render
    // loop waiting for a writable slot looks again now.
    void wakeRenderLoop();
    // The capture of a job that could not be rendered leaves the lease: a
    // media load is reported without a serial, any other capture is
    // rejected. Waiting would be for ever on a paused engine, and rendering
    // again at once would spin while the failure lasts. Never under the
    // pipeline's lock.
    void failCapture(const RenderJob& job);
    // For work that renders on the queue outside the loop (scrub previews).
    FrameRenderBackend& renderBackend() { return *backend_; }
    FrameRenderQueue& renderQueue() { return *queue_; }
    // Render queue, context current: takes the slot's fences, deletes its
    // ready fence and waits for every reader before the slot is written.
    void prepareForReuse(FrameSlotIndex slot);

    struct Construction;
    MPVFramePipeline(const Construction&, std::unique_ptr<FrameRenderBackend> backend,
        std::unique_ptr<FrameRenderQueue> queue);

private:
    // The drawing and the scrub previews read and write the slots as the
    // render loop does, under the same rules.
    friend class FramePipelineDrawing;
    friend class MPVScrubCacheInterface;
    friend struct FramePipelineTestAccess;

    // Where captures, presentation holds, drawing and scrub previews act on
    // the pipeline. The body runs under the pipeline's lock and must not call
    // out (no engine, OpenGL, callback or trace calls).
    template <class Body>
    decltype(auto) withState(Body&& body)
    {
        std::lock_guard guard(lock_);
        return std::forward<Body>(body)(state_);
    }

    // Render queue.
    void drainRenderDemand(std::optional<std::uint64_t> retryTicket);
    // An engine whose render context is not the active one (a playback
    // loading beside the one on screen) still has its requests to the
    // renderer answered, or it stops waiting for them; nothing is rendered.
    // A new frame it announces then is never rendered while it is new: the
    // engine soon lets it go as shown and keeps it as its current picture,
    // which it no longer reports as new. The context keeps that frame as
    // passed over, and its first render once active publishes it as the
    // new frame it is to the screen.
    void serviceInactiveContext(mpv_render_context* context);
    // Whether the context's newest frame was passed over while inactive; a
    // render of it takes the mark.
    bool takePassedOverFrame(mpv_render_context* context);
    std::optional<RenderJob> takeRenderJob();
    bool render(const RenderJob& job);
    bool renderReserved(const RenderJob& job, FrameSlotIndex slot);
    bool publishLastRender(const RenderJob& job, FrameSlotIndex reserved);
    bool takeUnseenRedraw(const RenderJob& job);
    bool takeBehindCachedStep(const RenderJob& job);
    // Reveals the owner's held publication when `admits` agrees and runs
    // `whenRevealed`, both under the same lock as the reveal itself, so that
    // no render job sees the one without the other.
    bool revealHeld(const FramePresentationHoldOwner& owner, std::uint64_t publicationSerial,
        const std::function<bool(const FramePipelineState&)>& admits,
        const std::function<void(FramePipelineState&)>& whenRevealed);
    void allocateForJob(const RenderJob& job, FrameSlot& slot);
    void vacate(FrameSlotIndex slot);
    void releaseFrames();
    void traceRenderStarted(const RenderJob& job) const;
    void restoreDemand(const RenderJob& job);
    void scheduleRetry();
    void publish(FrameSlotIndex slot, std::optional<FrameFence> readyFence, const RenderJob& job,
        FramePublicationUpdate update, bool sharesSlot = false);
    void publishCurrent(FrameSlotIndex slot, std::optional<FrameFence> readyFence, const RenderJob& job,
        FramePublicationUpdate update, bool sharesSlot);
    void announceLeasedFrame(std::uint64_t serial, const CausalFramePublicationProvenance& provenance,
        const MPVDecoderFrameEvidence& evidence);

    // Main thread.
    void schedulePresentationDelivery();
    void deliverPresentation();

    // Captures: installs under the lock and forces the render that will
    // carry the capture; false when the pipeline is not bound to the
    // evidence's domain (or, for a media load, the lease is busy).
    bool expectCapture(const std::function<bool(FramePipelineState&)>& install);
    bool acceptCausalPublicationQuietly(const std::optional<FramePresentationHoldOwner>& owner,
        const CausalFramePublicationProvenance& provenance,
        std::uint64_t publicationSerial);

    // Returns whether the caller must submit a drain; the caller holds lock_.
    bool scheduleWorkerLocked();
    void submitDrain();

    mutable std::mutex lock_;
    FramePipelineState state_;
    // Guarded by lock_: a drain waits for its delayed retry, and which retry
    // is the live one (a wake-up supersedes it).
    bool retryWaiting_ = false;
    std::uint64_t retryTicket_ = 0;
    // Guarded by lock_: inactive contexts whose newest frame was never
    // rendered (see serviceInactiveContext).
    std::vector<mpv_render_context*> passedOverFrames_;

    std::unique_ptr<FrameRenderBackend> backend_;
    std::unique_ptr<FrameRenderQueue> queue_;
};

template <class Body>
std::invoke_result_t<Body&> MPVFramePipeline::performRenderAPI(Body&& body)
{
    using Result = std::invoke_result_t<Body&>;
    if constexpr (std::is_void_v<Result>) {
        queue_->sync([&] {
            backend_->makeCurrent();
            body();
            backend_->clearCurrent();
        });
    } else {
        std::optional<Result> result;
        queue_->sync([&] {
            backend_->makeCurrent();
            result.emplace(body());
            backend_->clearCurrent();
        });
        return std::move(*result);
    }
}

} // namespace orvan
