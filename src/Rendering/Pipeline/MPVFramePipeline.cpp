/*
 * Runs the demand-driven render loop and guards the state it shares with other threads. Callers
 * set demand under the lock, and whoever finds no drain scheduled submits one to the render queue.
 * A drain takes one job, renders it, then requeues itself, waits for a retry or goes idle. The
 * workerScheduled flag keeps this to a single chain of drains, and a ticket tells a current retry
 * from a superseded one. Stopping clears the demand first and then releases the slots on the
 * render queue.
 */
#include "Rendering/Pipeline/MPVFramePipeline.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"

namespace orvan {

// Defined only in this source file, so other code cannot make one and has to go through create.
// That ensures shared ownership, which weak_from_this relies on.
struct MPVFramePipeline::Construction { };

std::shared_ptr<MPVFramePipeline> MPVFramePipeline::create(std::unique_ptr<FrameRenderBackend> backend,
    std::unique_ptr<FrameRenderQueue> queue)
{
    if (!backend || !queue)
        return nullptr;
    return std::make_shared<MPVFramePipeline>(Construction {}, std::move(backend), std::move(queue));
}

MPVFramePipeline::MPVFramePipeline(const Construction&, std::unique_ptr<FrameRenderBackend> backend,
    std::unique_ptr<FrameRenderQueue> queue)
    : backend_(std::move(backend))
    , queue_(std::move(queue))
{
}

// Dropping the pipeline does no OpenGL work (the view stops it first). The
// queue goes before the backend, so no task can still be using the backend.
MPVFramePipeline::~MPVFramePipeline()
{
    queue_.reset();
    backend_.reset();
}

// Applies a new renderer setup in one locked step. The returned serial is the latest handed out at
// that moment, so a publication made under the new setup has a later one.
std::uint64_t MPVFramePipeline::configure(bool enabled, mpv_render_context* context, FrameRenderSize targetSize,
    const std::shared_ptr<MPVDecoderExecutionDomain>& execution,
    bool preservingRenderSize)
{
    bool submit = false;
    bool coreChanged = false;
    std::uint64_t serial = 0;
    {
        std::lock_guard guard(lock_);
        // Both are compared by identity: a different context or a different execution domain
        // counts as a new core.
        coreChanged = context != state_.activeContext || execution.get() != state_.decoderExecution.get();
        const bool forced = state_.configuration.configure(enabled, targetSize, coreChanged, preservingRenderSize);
        state_.activeContext = context;
        state_.decoderExecution = execution;
        // Tokens, slots and sampled positions of the old core mean nothing to the new one. The
        // held slot is kept if the hold itself survives the change.
        if (coreChanged) {
            state_.movementToken.reset();
            state_.stepRollbackSlot.reset();
            state_.presentationHold.rendererConfigurationChanged(true);
            if (!state_.presentationHold.isHeld())
                state_.heldPresentationSlot.reset();
            state_.retainedPresentationSlot.reset();
            state_.causalPublicationLease.reset();
            state_.sampledPositions.clear();
        }
        if (context && forced) {
            state_.renderDemand = true;
            state_.forceRender = true;
            submit = scheduleWorkerLocked();
        } else if (!state_.configuration.enabled) {
            state_.renderDemand = false;
            // Demand can be standing with no drain scheduled, for example when takeRenderJob went
            // idle on a size that was not renderable. A usable configuration has to restart the
            // loop for it.
            state_.forceRender = false;
        } else if (state_.renderDemand) {
            submit = scheduleWorkerLocked();
        }
        serial = state_.publicationSerial;
    }
    // Submitted after the lock is released, because the drain takes the same lock.
    if (submit)
        submitDrain();
    if (coreChanged)
        wakeRenderLoop(); // the protections it cleared may free a slot
    return serial;
}

void MPVFramePipeline::requestRender(mpv_render_context* context)
{
    PlaybackTrace::shared().record(PlaybackTraceCategory::render, "render.updateRequested", [] { return PlaybackTraceEvent {}; });
    bool submit = false;
    bool inactive = false;
    {
        std::lock_guard guard(lock_);
        // Compared under the lock but acted on after it. A context that is not the active one
        // raises no demand and is handed to serviceInactiveContext.
        inactive = state_.activeContext != context;
        if (state_.configuration.enabled && state_.activeContext && state_.activeContext == context) {
            state_.renderDemand = true;
            submit = scheduleWorkerLocked();
        }
    }
    if (submit)
        submitDrain();
    if (inactive && context)
        serviceInactiveContext(context);
}

// Only stores the value. It raises no demand, so a caller wanting a new picture has to request
// one.
void MPVFramePipeline::setMaximumScreenPotential(double potential)
{
    std::lock_guard guard(lock_);
    state_.maximumScreenPotential = potential;
}

// Does not look at whether rendering is possible, as takeRenderJob decides that. If it is not, the
// demand stays set for a later configure call to schedule or clear.
void MPVFramePipeline::requestForcedRender()
{
    bool submit = false;
    {
        std::lock_guard guard(lock_);
        state_.renderDemand = true;
        state_.forceRender = true;
        submit = scheduleWorkerLocked();
    }
    if (submit)
        submitDrain();
}

// Call with the lock held. True means this caller claimed the loop and must call submitDrain after
// unlocking; otherwise the flag stays set with no drain to clear it.
bool MPVFramePipeline::scheduleWorkerLocked()
{
    if (state_.workerScheduled)
        return false;
    state_.workerScheduled = true;
    return true;
}

void MPVFramePipeline::submitDrain()
{
    // The weak reference keeps queued work from prolonging the pipeline's life. A running drain
    // does hold it, so the last reference may be dropped on the render queue.
    queue_->async([weak = weak_from_this()] {
        if (auto pipeline = weak.lock())
            pipeline->drainRenderDemand(std::nullopt);
    });
}

// Cuts a retry delay short when something may have unblocked rendering, and does nothing if no
// retry is waiting. With ticket 4 waiting, this raises it to 5 and submits a drain at once; the
// delayed one arrives with 4 and returns. The loop stays marked as scheduled throughout.
void MPVFramePipeline::wakeRenderLoop()
{
    {
        std::lock_guard guard(lock_);
        if (!retryWaiting_)
            return;
        retryWaiting_ = false;
        retryTicket_ += 1; // the delayed retry finds itself superseded
    }
    submitDrain();
}

void MPVFramePipeline::drainRenderDemand(std::optional<std::uint64_t> retryTicket)
{
    // Only a delayed retry carries a ticket. It goes on if it is still the one being waited for.
    if (retryTicket) {
        std::lock_guard guard(lock_);
        if (!retryWaiting_ || *retryTicket != retryTicket_)
            return;
        retryWaiting_ = false;
    }
    const auto job = takeRenderJob();
    if (!job)
        return;
    // After a failure workerScheduled stays set, so requests arriving during the wait add demand
    // but no second drain.
    if (!render(*job)) {
        scheduleRetry();
        return;
    }
    bool again = false;
    {
        std::lock_guard guard(lock_);
        // Demand is checked and the flag cleared under one lock. Between two separate locks a
        // request could see the loop as scheduled, submit nothing and be left without a drain.
        again = state_.configuration.enabled && state_.renderDemand;
        if (!again)
            state_.workerScheduled = false;
    }
    if (again)
        submitDrain(); // behind other queued work, never recursively
}

void MPVFramePipeline::scheduleRetry()
{
    std::uint64_t ticket = 0;
    {
        std::lock_guard guard(lock_);
        retryWaiting_ = true;
        ticket = ++retryTicket_;
    }
    queue_->asyncAfter(blockedRetryDelay, [weak = weak_from_this(), ticket] {
        if (auto pipeline = weak.lock())
            pipeline->drainRenderDemand(ticket);
    });
}

// Copies what a render needs, so that rendering can go on without the lock. With nothing to do it
// marks the loop idle and leaves any demand standing.
std::optional<MPVFramePipeline::RenderJob> MPVFramePipeline::takeRenderJob()
{
    std::lock_guard guard(lock_);
    auto& state = state_;
    if (!state.configuration.enabled || !state.renderDemand || !state.activeContext
        || !state.configuration.targetSize.isRenderable()) {
        state.workerScheduled = false;
        return std::nullopt;
    }
    // Cleared before the render starts, so a request arriving during it counts as new and brings
    // another pass.
    state.renderDemand = false;
    RenderJob job { state.activeContext, state.configuration.targetSize, state.configuration.generation,
        state.movementToken, state.causalPublicationLease.expectedCapture, state.forceRender };
    state.forceRender = false;
    return job;
}

void MPVFramePipeline::restoreDemand(const RenderJob& job)
{
    std::lock_guard guard(lock_);
    // A job that lost its renderer, context or generation is dropped.
    if (state_.configuration.enabled && state_.activeContext == job.context
        && state_.configuration.generation == job.generation) {
        state_.renderDemand = true;
        // Combined, not overwritten: a forced request made since the job was taken must survive an
        // unforced job.
        state_.forceRender = state_.forceRender || job.forceRender;
    }
}

// Shuts rendering off for new jobs first, then waits for the render queue to release the slots.
void MPVFramePipeline::stopAndReleaseFrames()
{
    {
        std::lock_guard guard(lock_);
        state_.configuration.enabled = false;
        state_.configuration.targetSize = {};
        state_.configuration.invalidatePublications();
        state_.activeContext = nullptr;
        state_.renderDemand = false;
        state_.forceRender = false;
        if (retryWaiting_) {
            // The waiting drain will never run: the loop is idle from now on.
            retryWaiting_ = false;
            retryTicket_ += 1;
            // The superseded drain returns before it could clear this flag. Left set, it would
            // make scheduleWorkerLocked turn down later requests.
            state_.workerScheduled = false;
        }
    }
    // Runs outside the lock, which releaseFrames takes itself.
    queue_->sync([this] { releaseFrames(); });
}

void MPVFramePipeline::releaseFrames()
{
    // Without a current context no OpenGL call can be made. The bookkeeping below is still
    // cleared, so no slot goes on naming old objects.
    const bool current = backend_->makeCurrent();
    for (FrameSlotIndex index = 0; index < static_cast<FrameSlotIndex>(slotCount); ++index) {
        auto& slot = state_.slot(index);
        std::optional<FrameFence> ready;
        std::vector<FrameFence> readers;
        {
            std::lock_guard guard(lock_);
            // Fences are moved out under the lock, so nobody else can still find one that is about
            // to be deleted.
            ready = std::exchange(slot.readyFence, std::nullopt);
            readers = std::exchange(slot.readerFences, {});
        }
        if (current) {
            if (ready)
                backend_->deleteFence(*ready);
            for (auto fence : readers) {
                // Orders the deletion of the slot's objects after the drawing that these fences
                // mark.
                backend_->waitOnGPU(fence);
                backend_->deleteFence(fence);
            }
            backend_->deleteSlotObjects(slot);
        }
        slot.framebuffer = 0;
        slot.texture = 0;
        // An empty size makes the next allocate build the storage again.
        slot.size = {};
        std::lock_guard guard(lock_);
        slot.content = FrameSlotContent::vacant();
    }
    if (current) {
        backend_->finish();
        backend_->clearCurrent();
    }
    // The publication serial is not reset here, so numbering carries on and an old serial is not
    // handed out again.
    std::lock_guard guard(lock_);
    state_.publishedSlot.reset();
    state_.drawnPresentation.reset();
    state_.heldPresentationSlot.reset();
    state_.retainedPresentationSlot.reset();
    state_.stepRollbackSlot.reset();
    state_.causalPublicationLease.reset();
    state_.presentationHold.reset();
    state_.sampledPositions.clear();
}

} // namespace orvan
