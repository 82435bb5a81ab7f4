// The render step of the frame pipeline: from a taken job to the hand-over
// of a fenced slot to publication. Render queue only.
#include "Rendering/Pipeline/MPVFramePipeline.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Rendering/Publication/FramePresentationHolds.hpp"
#include "Rendering/Publication/FramePublication.hpp"
#include "Rendering/Publication/FrameSlotReservation.hpp"

#include <algorithm>
#include <utility>

namespace orvan {

namespace {

// Clears the current OpenGL context on every way out of a render.
class CurrentContextScope final {
public:
    explicit CurrentContextScope(FrameRenderBackend& backend)
        : backend_(backend)
        , current_(backend.makeCurrent())
    {
    }
    ~CurrentContextScope()
    {
        if (current_)
            backend_.clearCurrent();
    }
    CurrentContextScope(const CurrentContextScope&) = delete;
    CurrentContextScope& operator=(const CurrentContextScope&) = delete;
    bool isCurrent() const { return current_; }

private:
    FrameRenderBackend& backend_;
    bool current_;
};

} // namespace

// The engine's own render context is freed on this queue after its last
// update callback returned, so a context queued here is still alive.
void MPVFramePipeline::serviceInactiveContext(mpv_render_context* context)
{
    queue_->async([weak = weak_from_this(), context] {
        const auto pipeline = weak.lock();
        if (!pipeline)
            return;
        {
            std::lock_guard guard(pipeline->lock_);
            // Active by now: the render worker answers it.
            if (pipeline->state_.activeContext == context)
                return;
        }
        CurrentContextScope scope(*pipeline->backend_);
        if (!scope.isCurrent() || !pipeline->backend_->takeFrameUpdate(context))
            return;
        const auto update = orvan::framePublicationUpdate(pipeline->backend_->nextFrameFlags(context));
        // A redraw or repeat of a frame passed over is still that frame.
        if (update != FramePublicationUpdate::newFrame)
            return;
        std::lock_guard guard(pipeline->lock_);
        auto& passedOver = pipeline->passedOverFrames_;
        if (std::find(passedOver.begin(), passedOver.end(), context) == passedOver.end())
            passedOver.push_back(context);
    });
}

bool MPVFramePipeline::takePassedOverFrame(mpv_render_context* context)
{
    std::lock_guard guard(lock_);
    const auto found = std::find(passedOverFrames_.begin(), passedOverFrames_.end(), context);
    if (found == passedOverFrames_.end())
        return false;
    passedOverFrames_.erase(found);
    return true;
}

void MPVFramePipeline::forgetRenderContext(mpv_render_context* context)
{
    takePassedOverFrame(context);
}

void MPVFramePipeline::traceRenderStarted(const RenderJob& job) const
{
    PlaybackTrace::shared().record(PlaybackTraceCategory::render, "render.started", [&job] {
        return PlaybackTraceEvent { .generationID = job.generation,
            .payload = { { "forced", job.forceRender },
                { "width", job.size.width },
                { "height", job.size.height } } };
    });
}

bool MPVFramePipeline::render(const RenderJob& job)
{
    // A capture that may take the engine's last rendered picture keeps that
    // slot out of the reservation, unless no other slot is free.
    const auto slot = withState([&job](FramePipelineState& state) {
        const auto sharable = FramePublication::sharableLastRender(state, job);
        const auto keeping = sharable ? FrameSlotReservation::reserveWritableSlot(state, sharable) : std::nullopt;
        return keeping ? keeping : FrameSlotReservation::reserveWritableSlot(state);
    });
    traceRenderStarted(job);
    if (!slot) {
        restoreDemand(job);
        return false;
    }
    if (!renderReserved(job, *slot)) {
        vacate(*slot);
        failCapture(job);
    }
    return true;
}

// False when the slot must be vacated instead of published.
bool MPVFramePipeline::renderReserved(const RenderJob& job, FrameSlotIndex slotIndex)
{
    CurrentContextScope scope(*backend_);
    if (!scope.isCurrent())
        return false;
    const bool updated = backend_->takeFrameUpdate(job.context);
    // Checked only once the frame is to be rendered: a job that renders
    // nothing leaves the mark for the next one.
    const bool passedOver = [this, &job] {
        std::lock_guard guard(lock_);
        return std::find(passedOverFrames_.begin(), passedOverFrames_.end(), job.context) != passedOverFrames_.end();
    }();
    if ((updated || passedOver) && takeBehindCachedStep(job)) {
        if (passedOver)
            takePassedOverFrame(job.context);
        vacate(slotIndex);
        return true;
    }
    // A frame passed over while its context was inactive is new, never a
    // redraw to leave out.
    const bool newFrame = passedOver || (updated && !takeUnseenRedraw(job));
    if (!newFrame && publishLastRender(job, slotIndex))
        return true;
    if (!job.forceRender && !newFrame) {
        withState([&job, slotIndex](FramePipelineState& state) {
            // A capture's frame must be rendered even when nothing new is
            // decoded: the next pass renders it by force.
            if (job.causalCapture) {
                state.renderDemand = true;
                state.forceRender = true;
            }
            state.slot(slotIndex).content = FrameSlotContent::vacant();
        });
        return true;
    }
    prepareForReuse(slotIndex);
    auto& slot = state_.slot(slotIndex);
    allocateForJob(job, slot);
    // A texture that is missing or not exactly the job's size would show a
    // stale or partial picture; the slot is vacated, and the next render of
    // it tries the allocation again.
    if (slot.framebuffer == 0 || slot.texture == 0 || !(slot.size == job.size))
        return false;

    const auto update
        = passedOver ? FramePublicationUpdate::newFrame : orvan::framePublicationUpdate(backend_->nextFrameFlags(job.context));
    const auto outcome = backend_->renderPicture(job.context, slot, job.size);
    slot.peakNits = outcome.result >= 0 && slot.storage == FrameSlotStorage::rgba16f ? outcome.peakNits : 0;
    if (outcome.result < 0) {
        // Whatever reached the framebuffer is not the engine's picture; a
        // frame passed over stays marked for the render that shows it.
        backend_->finish();
        withState([](FramePipelineState& state) { state.lastEngineRender.reset(); });
        return false;
    }
    if (passedOver)
        takePassedOverFrame(job.context);
    const auto fence = backend_->fenceAndFlush();
    publish(slotIndex, fence ? std::optional<FrameFence>(fence) : std::nullopt, job, update);
    return true;
}

// The engine redraws its picture when a seek or a step begins and again
// once the frame has landed; behind a hold that does not show redraws the
// last render is that same picture, so the engine's frame is taken without
// a pass over the slot. What follows is as if nothing new had come: a
// capture takes the last render, a forced job still renders.
bool MPVFramePipeline::takeUnseenRedraw(const RenderJob& job)
{
    const auto update = orvan::framePublicationUpdate(backend_->nextFrameFlags(job.context));
    if (update != FramePublicationUpdate::redraw)
        return false;
    const bool unseen = inspect([&job](const FramePipelineState& state) {
        return FramePublication::redrawsLastRenderUnseen(state, job);
    });
    return unseen && backend_->takeFrameWithoutRendering(job.context);
}

// Behind a step's cached picture the engine's frames are not rendered: the
// step lands on that picture, or its capture renders the engine's own. What
// the engine rendered last is then no longer its picture. Once the step has
// landed on the picture, the engine's redraw of the frame it stands on is
// that picture too, once.
bool MPVFramePipeline::takeBehindCachedStep(const RenderJob& job)
{
    const bool forced = job.causalCapture || job.forceRender;
    // Decided under the lock first: with no cached step in play (every frame
    // while the cache is off) the engine is not asked about its next frame.
    enum class Behind { no,
        always,
        unlessNewFrame };
    const auto behind = withState([forced](FramePipelineState& state) {
        const auto standIn = std::exchange(state.engineStandIn, std::nullopt);
        if (forced)
            return Behind::no;
        if (FramePresentationHolds::holdsCachedStepPreview(state)) {
            state.lastEngineRender.reset();
            return Behind::always;
        }
        return standIn && state.slotHolding(*standIn).has_value() ? Behind::unlessNewFrame : Behind::no;
    });
    if (behind == Behind::no)
        return false;
    if (behind == Behind::unlessNewFrame
        && orvan::framePublicationUpdate(backend_->nextFrameFlags(job.context)) == FramePublicationUpdate::newFrame)
        return false;
    return backend_->takeFrameWithoutRendering(job.context);
}

// A capture for which the engine has nothing new takes the picture the
// engine rendered last, still in its slot, instead of rendering it again.
bool MPVFramePipeline::publishLastRender(const RenderJob& job, FrameSlotIndex reserved)
{
    const auto shared = inspect([&job](const FramePipelineState& state) {
        return FramePublication::sharableLastRender(state, job);
    });
    if (!shared)
        return false;
    vacate(reserved);
    const auto update = orvan::framePublicationUpdate(backend_->nextFrameFlags(job.context));
    publish(*shared, std::nullopt, job, update, true);
    return true;
}

void MPVFramePipeline::allocateForJob(const RenderJob& job, FrameSlot& slot)
{
    const double potential = inspect([](const FramePipelineState& state) { return state.maximumScreenPotential; });
    if (potential > 1.0 && backend_->supportsFloatFrames(job.context)) {
        backend_->allocate(slot, job.size, FrameSlotStorage::rgba16f);
        if (slot.size == job.size)
            return;
    }
    backend_->allocate(slot, job.size, FrameSlotStorage::rgba8);
}

void MPVFramePipeline::vacate(FrameSlotIndex slot)
{
    withState([slot](FramePipelineState& state) { state.slot(slot).content = FrameSlotContent::vacant(); });
}

void MPVFramePipeline::prepareForReuse(FrameSlotIndex slotIndex)
{
    auto [ready, readers] = withState([slotIndex](FramePipelineState& state) {
        auto& slot = state.slot(slotIndex);
        return std::pair(std::exchange(slot.readyFence, std::nullopt), std::exchange(slot.readerFences, {}));
    });
    if (ready)
        backend_->deleteFence(*ready);
    for (auto fence : readers) {
        backend_->waitOnGPU(fence);
        backend_->deleteFence(fence);
    }
}

} // namespace orvan
