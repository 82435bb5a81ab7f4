/*
 * Draws pictures from the engine's scrub cache into the pipeline's frame slots, and sends the
 * cache its prefetch-cancel and decode-steering parameters. Requests are first screened on the
 * calling thread, then their engine calls run as one body on the render queue. A preview goes
 * through admission, readiness, slot preparation, drawing and publication in that order, and a
 * refusal before the draw ends in a miss. The cancel and decode calls use no slot: they need only
 * an active context whose presentation the owner still holds.
 */
#include "Rendering/ScrubCache/MPVScrubCacheInterface.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Rendering/Pipeline/Backend/GLFrameRenderBackend.hpp"
#include "Rendering/Pipeline/Backend/MPVRenderAPI.hpp"
#include "Rendering/Pipeline/MPVFramePipeline.hpp"
#include "Rendering/Publication/FrameSlotReservation.hpp"

#include <mpv/render_gl.h>

#include <cmath>
#include <limits>
#include <utility>

namespace orvan {

namespace {

MPVRenderParameter parameter(int type, void* data)
{
    return { type, data };
}

// A target extent as the render call's signed 32-bit pixel count; none when
// it is not a usable size.
std::optional<int> pixels(double extent)
{
    // NaN fails both comparisons, so only the finite check stops it from reaching the cast, which
    // is undefined for values an int cannot hold. The cast drops fractions: 1919.6 gives 1919, and
    // 0.5 is refused rather than turned into 0.
    if (!std::isfinite(extent) || extent < 1 || extent > static_cast<double>(std::numeric_limits<int>::max()))
        return std::nullopt;
    return static_cast<int>(extent);
}

// A step's own identity comes before the generation of the owner's decoded preview. This is a gate
// as well as a trace label: with neither, previewCachedScrubFrame answers a miss without touching
// the render queue.
std::optional<std::uint64_t> traceIdentity(const CachedScrubPreviewRequest& request)
{
    if (request.step)
        return request.step->identity;
    if (auto identity = request.owner.decodedPreviewIdentity())
        return identity->generation;
    return std::nullopt;
}

} // namespace

// The slot being drawn and how it was allocated.
struct MPVScrubCacheInterface::Drawing {
    mpv_render_context* context = nullptr;
    FrameSlotIndex slot = 0;
    // Both sides come from pixels(), so they are at least 1.
    int width = 0;
    int height = 0;
};

MPVScrubCacheInterface::MPVScrubCacheInterface(std::shared_ptr<MPVFramePipeline> pipeline, MPVRenderAPI& api,
    MPVScrubCacheCapabilities capabilities)
    : pipeline_(std::move(pipeline))
    , api_(api)
    , capabilities_(std::move(capabilities))
{
}

template <class Result, class Body>
Result MPVScrubCacheInterface::onRenderQueue(Result fallback, Body&& body)
{
    // The body may capture locals by reference, since sync returns only after the task has run. If
    // the context cannot be made current, the fallback moved in here is what the caller gets.
    Result result = std::move(fallback);
    pipeline_->renderQueue().sync([&] {
        auto& backend = pipeline_->renderBackend();
        if (!backend.makeCurrent())
            return;
        // An early return inside the body only leaves the body, so clearCurrent still follows
        // every body that ran to a return.
        result = body();
        backend.clearCurrent();
    });
    return result;
}

CachedScrubPreviewResult MPVScrubCacheInterface::previewCachedScrubFrame(const CachedScrubPreviewRequest& request)
{
    const auto identity = traceIdentity(request);
    if (!identity)
        return CachedScrubPreviewResult::miss();
    // A step request needs both the neighbour capability and an owner that is a native frame step.
    // Other requests pass straight through.
    if (request.step && !(capabilities_.supportsNeighbourPreview && request.owner.isNativeFrameStep()))
        return CachedScrubPreviewResult::miss();
    return onRenderQueue(CachedScrubPreviewResult::miss(),
        [&] { return previewOnRenderQueue(request, *identity); });
}

CachedScrubPreviewResult MPVScrubCacheInterface::previewOnRenderQueue(const CachedScrubPreviewRequest& request,
    std::uint64_t identity)
{
    // The admission is a snapshot. State may change once inspect returns, so publish is handed the
    // same admission later and can still refuse the picture.
    const auto admission = pipeline_->inspect([&request](const FramePipelineState& state) {
        return CachedScrubPreviewPublication::admit(state, request.owner, request.step);
    });
    if (!admission || !isReady(request, admission->context))
        return CachedScrubPreviewResult::miss();
    // Sizes are checked before a slot is reserved, so this early miss has nothing to give back.
    const auto width = pixels(admission->size.width);
    const auto height = pixels(admission->size.height);
    if (!width || !height)
        return CachedScrubPreviewResult::miss();
    const auto slot = prepareSlot(*admission);
    if (!slot)
        return CachedScrubPreviewResult::miss();

    auto lists = CachedScrubPreviewLists::make(request);
    const Drawing drawing { admission->context, *slot, *width, *height };
    const int result = render(request, drawing, lists);
    // The engine's last rendered picture is now the cache's.
    pipeline_->withState([](FramePipelineState& state) { state.lastEngineRender.reset(); });
    const auto position = lists.drawnPosition();
    // Success needs both a non-negative result and a drawn position in the lists. Without them the
    // slot must not pass for a picture, so it is marked vacant. A result of 0 with no position is
    // still "covered" when the lists cover the request.
    if (result < 0 || !position) {
        vacate(*slot);
        // A failed render proves nothing, whatever it left in the lists.
        const bool covered = result >= 0 && lists.coversRequest();
        return covered ? CachedScrubPreviewResult::covered() : CachedScrubPreviewResult::miss();
    }

    // Made after the draw has been issued and while the context is still current, so the fence
    // stands behind this picture's commands.
    auto* fence = pipeline_->renderBackend().fenceAndFlush();
    auto& trace = PlaybackTrace::shared();
    if (const auto queued = lists.queuedPrefetch(); queued && trace.isEnabled()) {
        trace.record(PlaybackTraceCategory::render, "scrubCache.prefetchQueued",
            PlaybackTraceEvent { .generationID = identity, .position = *position, .requestedPosition = *queued });
    }
    // A null fence is passed on as none, not as an optional that holds a null pointer.
    const auto serial = pipeline_->withState([&](FramePipelineState& state) {
        return CachedScrubPreviewPublication::publish(state, *slot, fence ? std::optional<FrameFence>(fence) : std::nullopt,
            *admission, request.owner, request.step.has_value(),
            request.orderedFrom.has_value());
    });
    if (!serial)
        return CachedScrubPreviewResult::miss();
    if (trace.isEnabled()) {
        trace.record(PlaybackTraceCategory::render, "render.texturePublished",
            PlaybackTraceEvent { .generationID = identity,
                .position = *position,
                .publicationSerial = *serial,
                .payload = { { "slot", *slot },
                    { "frameUpdate", "newFrame" },
                    { "held", true },
                    { "provenanceKind", "cached-scrub-preview" } } });
    }
    // The position reported is the one the cache drew, which need not equal the requested target.
    return CachedScrubPreviewResult::frame(
        PresentationFrame { *serial, PositionAdmissionContracts::PositionEvidence::sampled(*position) });
}

// A refresh asks first whether the cache has the picture, so that a miss
// leaves every slot as it was.
bool MPVScrubCacheInterface::isReady(const CachedScrubPreviewRequest& request, mpv_render_context* context)
{
    // Only a refresh that has an ordering position is asked about beforehand. For other requests
    // the draw itself tells whether the cache had a picture.
    if (!request.refresh || !request.orderedFrom)
        return true;
    auto list = CachedScrubPreviewLists::readiness(request.target, *request.orderedFrom, request.frameInterval);
    return api_.getInfo(context, parameter(MPVScrubCache::scrubPreviewReadyParameter, list.data())) >= 0;
}

// Reserves a slot and gives it storage of the admitted size. Once reserved, a slot that cannot be
// given usable storage is vacated before none is returned.
std::optional<FrameSlotIndex> MPVScrubCacheInterface::prepareSlot(const CachedScrubPreviewPublication::Admission& admission)
{
    const auto index = pipeline_->withState(
        [](FramePipelineState& state) { return FrameSlotReservation::reserveWritableSlot(state); });
    if (!index)
        return std::nullopt;
    pipeline_->prepareForReuse(*index);
    const double potential = pipeline_->inspect([](const FramePipelineState& state) { return state.maximumScreenPotential; });
    // The slot's GL names and size are written only by the render queue
    // while the slot is being written, as now.
    auto& slot = pipeline_->withState([&](FramePipelineState& state) -> FrameSlot& { return state.slot(*index); });
    auto& backend = pipeline_->renderBackend();
    bool allocated = false;
    // The query carries no data: its return code alone is the answer. With a potential of 1.0 or
    // less the engine is not asked and the slot gets 8-bit storage.
    if (potential > 1.0
        && api_.getInfo(admission.context, parameter(GLFrameRenderBackend::floatFrameSupportQuery, nullptr)) >= 0) {
        backend.allocate(slot, admission.size, FrameSlotStorage::rgba16f);
        // A float allocation counts only if the slot ended up with the admitted size; otherwise
        // the 8-bit one below is tried.
        allocated = slot.size == admission.size;
    }
    if (!allocated)
        backend.allocate(slot, admission.size, FrameSlotStorage::rgba8);
    if (slot.framebuffer == 0 || slot.texture == 0 || !(slot.size == admission.size)) {
        vacate(*index);
        return std::nullopt;
    }
    return index;
}

// The parameters hold pointers to locals and to the caller's lists, so all of them must stay alive
// until api_.render returns. The lists are not const because previewOnRenderQueue reads the
// outcome from them afterwards.
int MPVScrubCacheInterface::render(const CachedScrubPreviewRequest& request, const Drawing& drawing,
    CachedScrubPreviewLists& lists)
{
    auto& slot = pipeline_->withState([&](FramePipelineState& state) -> FrameSlot& { return state.slot(drawing.slot); });
    mpv_opengl_fbo target { static_cast<int>(slot.framebuffer), drawing.width, drawing.height, 0 };
    float peakNits = 0;
    // Upright, as the pipeline's own renders.
    int flip = 1;
    std::vector<MPVRenderParameter> parameters { { MPV_RENDER_PARAM_OPENGL_FBO, &target },
        { MPV_RENDER_PARAM_FLIP_Y, &flip }, parameter(MPVScrubCache::previewParameter, lists.preview.data()) };
    // Prefetching is left out for a request that accepts partial coverage, even when the
    // capability is on.
    if (capabilities_.isPrefetchEnabled && !request.allowsPartialCoverage)
        parameters.push_back(parameter(MPVScrubCache::prefetchParameter, lists.prefetch.data()));
    if (request.orderedFrom)
        parameters.push_back(parameter(MPVScrubCache::orderedPreviewParameter, lists.ordered.data()));
    // Only a float slot asks for the peak, so an 8-bit slot keeps the initial 0.
    if (slot.storage == FrameSlotStorage::rgba16f)
        parameters.push_back(parameter(GLFrameRenderBackend::peakLuminanceParameter, &peakNits));
    const int result = api_.render(drawing.context, parameters);
    // Written on failure too, so a reused slot does not keep the peak of its earlier picture.
    slot.peakNits = result >= 0 ? peakNits : 0;
    return result;
}

// Changes only the content mark. The texture, framebuffer and size stay with the slot.
void MPVScrubCacheInterface::vacate(FrameSlotIndex slot)
{
    pipeline_->withState([slot](FramePipelineState& state) { state.slot(slot).content = FrameSlotContent::vacant(); });
}

void MPVScrubCacheInterface::cancelCachedScrubPrefetch(const FramePresentationHoldOwner& owner)
{
    if (!capabilities_.isPrefetchEnabled || !owner.decodedPreviewIdentity())
        return;
    onRenderQueue(false, [&] {
        // The hold is checked here, not before queueing, because it may have passed to another
        // owner while the call waited.
        if (auto context = contextHeldBy(owner))
            api_.setParameter(*context, parameter(MPVScrubCache::cancelPrefetchParameter, nullptr));
        // The value is ignored; it only gives onRenderQueue a result type.
        return true;
    });
}

// The list is taken by value, so what the engine writes goes into this copy. An empty list that
// was sent successfully comes back as an empty vector, which is distinct from none.
std::optional<std::vector<double>> MPVScrubCacheInterface::scrubDecodeParameter(const FramePresentationHoldOwner& owner,
    int type, std::vector<double> values)
{
    if (!owner.decodedPreviewIdentity())
        return std::nullopt;
    return onRenderQueue(std::optional<std::vector<double>>(), [&]() -> std::optional<std::vector<double>> {
        const auto context = contextHeldBy(owner);
        if (!context)
            return std::nullopt;
        // An empty vector's data() need not be null, so the null pointer is chosen explicitly.
        void* data = values.empty() ? nullptr : values.data();
        if (api_.setParameter(*context, parameter(type, data)) < 0)
            return std::nullopt;
        return values;
    });
}

// Reads the hold and the context in one inspect, so both belong to the same state.
std::optional<mpv_render_context*> MPVScrubCacheInterface::contextHeldBy(const FramePresentationHoldOwner& owner)
{
    return pipeline_->inspect([&owner](const FramePipelineState& state) -> std::optional<mpv_render_context*> {
        if (!state.presentationHold.isHeldBy(owner) || !state.activeContext)
            return std::nullopt;
        return state.activeContext;
    });
}

} // namespace orvan
