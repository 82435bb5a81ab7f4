/*
 * Chooses the slot a surface should show, lets the caller draw its texture, and keeps that slot
 * marked as in use until a GPU fence stands for the read. A draw takes the pipeline lock briefly
 * to choose and count itself as a reader, runs the action outside it, then locks again to swap the
 * count for a fence. The record made of each presentation lets showsPresentableFrame() tell
 * whether another draw is needed.
 */
#include "Rendering/Drawing/FramePipelineDrawing.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Rendering/Pipeline/MPVFramePipeline.hpp"

#include <algorithm>

namespace orvan {

namespace {

// A copy of what the trace needs, taken under the lock together with the choice of slot, so the
// event describes the state that led to this draw.
struct DrawTraceFacts {
    std::uint64_t drawnSerial = 0;
    std::optional<FramePublicationOrigin> origin {};
    std::optional<double> drawnPosition {};
    std::uint64_t latestSerial = 0;
    std::optional<double> latestPosition {};
    bool held = false;
    std::optional<std::uint64_t> heldSerial {};
    std::optional<double> heldPosition {};
    std::string owner;
};

std::optional<double> sampledAt(const FramePipelineState& state, std::optional<std::uint64_t> serial)
{
    if (!serial)
        return std::nullopt;
    const auto found = state.sampledPositions.find(*serial);
    if (found == state.sampledPositions.end())
        return std::nullopt;
    return found->second;
}

DrawTraceFacts traceFacts(const FramePipelineState& state, const FrameSlot& drawn)
{
    DrawTraceFacts facts;
    facts.drawnSerial = drawn.content.serial().value_or(0);
    facts.origin = drawn.content.origin();
    // A slot without a serial is traced as 0, and its position is looked up under 0 as well.
    facts.drawnPosition = sampledAt(state, facts.drawnSerial);
    facts.latestSerial = state.publicationSerial;
    facts.latestPosition = sampledAt(state, facts.latestSerial);
    const auto heldSlot = state.heldPresentationSlot;
    facts.held = heldSlot.has_value() && state.isValidSlot(*heldSlot);
    if (facts.held) {
        // heldSerial stays empty when there is no valid held slot, while a held slot without a
        // serial gives 0.
        facts.heldSerial = state.slot(*heldSlot).content.serial().value_or(0);
        facts.heldPosition = sampledAt(state, facts.heldSerial);
    }
    facts.owner = state.presentationHold.owner ? std::string(state.presentationHold.owner->diagnosticsDescription())
                                               : std::string("mpvLatest");
    return facts;
}

PlaybackTracePayload drawPayload(const DrawTraceFacts& facts, FramePresentationSurface surface,
    const std::optional<RenderTransportTraceSnapshot>& transport)
{
    PlaybackTracePayload payload {
        { "drawnSerial", facts.drawnSerial },
        { "provenanceKind", facts.origin ? PlaybackTraceValue(facts.origin->kind()) : PlaybackTraceValue::null() },
        { "drawnSerialSampledTimePos", traceValueOrNull(facts.drawnPosition) },
        { "latestSerial", facts.latestSerial },
        { "latestSerialSampledTimePos", traceValueOrNull(facts.latestPosition) },
        { "heldSerial", traceValueOrNull(facts.heldSerial) },
        { "heldSerialSampledTimePos", traceValueOrNull(facts.heldPosition) },
        { "presentationOwner", facts.owner },
        { "held", facts.held },
        { "surface", rawValue(surface) },
    };
    // The transport keys are present even without a snapshot, with null values, so events have the
    // same set of keys.
    payload["transportMode"] = transport ? PlaybackTraceValue(transport->transportMode) : PlaybackTraceValue::null();
    payload["requestedRate"] = transport ? PlaybackTraceValue(transport->requestedRate) : PlaybackTraceValue::null();
    payload["mpvSpeed"] = transport ? traceValueOrNull(transport->mpvSpeed) : PlaybackTraceValue::null();
    payload["transportGeneration"]
        = transport ? PlaybackTraceValue(transport->transportGeneration) : PlaybackTraceValue::null();
    return payload;
}

} // namespace

std::optional<FrameSlotIndex> FramePipelineDrawing::presentableSlot(const FramePipelineState& state)
{
    if (!state.configuration.enabled)
        return std::nullopt;
    const auto slot = state.presentationHold.isHeld() ? state.heldPresentationSlot : state.publishedSlot;
    if (!slot || !state.isValidSlot(*slot))
        return std::nullopt;
    return slot;
}

bool FramePipelineDrawing::presentableFrameIsLinear(const FramePipelineState& state)
{
    const auto slot = presentableSlot(state);
    return slot && state.slot(*slot).peakNits > 0;
}

bool FramePipelineDrawing::showsPresentableFrame(const FramePipelineState& state, FramePresentationSurface surface)
{
    const auto slot = presentableSlot(state);
    const auto& drawn
        = surface == FramePresentationSurface::main ? state.drawnPresentation.main : state.drawnPresentation.projection;
    if (!slot || !drawn)
        return false;
    const auto serial = state.slot(*slot).content.serial();
    // Both parts have to match. If slot 2 was drawn with serial 7 and has since been filled with
    // serial 8, the index is equal but the picture is new. Content without a serial never counts
    // as shown.
    return serial && drawn->slot == *slot && drawn->publicationSerial == *serial;
}

bool FramePipelineDrawing::drawLatestFrame(MPVFramePipeline& pipeline, FramePresentationSurface surface,
    const void* drawingContext, FrameDrawFences& fences,
    const DrawAction& action, Purpose purpose)
{
    auto& trace = PlaybackTrace::shared();
    const bool presenting = purpose == Purpose::presentation;
    const bool tracing = presenting && trace.isEnabled();

    struct Chosen {
        FrameSlotIndex index = 0;
        std::optional<FrameFence> readyFence;
        std::uint32_t texture = 0;
        FrameRenderSize size;
        std::uint64_t serial = 0;
        std::optional<DrawTraceFacts> facts;
    };
    // Choosing the slot and raising its reader count happen under one lock, leaving no gap in
    // which the slot could be taken for writing. The fields needed for drawing are copied out for
    // use after the lock is released.
    const auto chosen = pipeline.withState([&](FramePipelineState& state) -> std::optional<Chosen> {
        const auto index = presentableSlot(state);
        if (!index)
            return std::nullopt;
        auto& slot = state.slot(*index);
        slot.readers += 1;
        Chosen result { *index, slot.readyFence, slot.texture, slot.size, slot.content.serial().value_or(0), {} };
        if (tracing)
            result.facts = traceFacts(state, slot);
        if (presenting)
            state.drawnPresentation.record(surface, *index, result.serial);
        return result;
    });
    // No reader was counted in this case, so there is nothing to undo.
    if (!chosen)
        return false;

    if (chosen->facts) {
        std::optional<RenderTransportTraceSnapshot> transport;
        // The provider is called outside withState, so its work does not lengthen the time the
        // state is locked.
        if (auto provider = pipeline.transportTraceSnapshot)
            transport = provider();
        // Asked again because tracing may have been switched off since the facts were gathered.
        if (trace.isEnabled()) {
            trace.record(PlaybackTraceCategory::render, "render.draw",
                PlaybackTraceEvent { .publicationSerial = chosen->facts->drawnSerial,
                    .payload = drawPayload(*chosen->facts, surface, transport) });
        }
    }

    // The wait has to be issued before the action, so that its reads of the texture come after the
    // writes the fence stands for.
    if (chosen->readyFence)
        fences.waitOnGPU(*chosen->readyFence);
    // The peak is written only while the slot is written, which the readers
    // count now prevents.
    const float peakNits = pipeline.inspect([&](const FramePipelineState& state) {
        return state.slot(chosen->index).peakNits;
    });
    if (action)
        action(chosen->texture, chosen->size, peakNits);
    // Made after the action so that it covers the drawing commands just issued.
    const auto readerFence = fences.fenceAndFlush();

    const auto key = std::pair(drawingContext, chosen->index);
    const auto replaced = pipeline.withState([&](FramePipelineState& state) -> std::optional<FrameFence> {
        auto& slot = state.slot(chosen->index);
        // The count drops under the same lock that adds the fence. Otherwise the slot could appear
        // unread while the GPU is still reading it. Without a fence only the count changes.
        slot.readers -= 1;
        if (!readerFence)
            return std::nullopt;
        slot.readerFences.push_back(*readerFence);
        std::optional<FrameFence> superseded;
        const auto previous = newestReaderFences_.find(key);
        // An older fence is replaced only if it belongs to the same publication and the slot still
        // holds that one. Serial 0 stands for content without a serial and cannot prove this, so
        // such fences are left to accumulate in the list.
        if (previous != newestReaderFences_.end() && chosen->serial != 0 && previous->second.serial == chosen->serial
            && slot.content.serial() == chosen->serial) {
            auto& list = slot.readerFences;
            // The search stops before the last entry, which is the fence just added. If one
            // context draws a held slot three times, the second draw removes the first fence and
            // the third removes the second, leaving one; another context's fence stays.
            if (const auto found = std::find(list.begin(), list.end() - 1, previous->second.fence);
                found != list.end() - 1) {
                superseded = *found;
                list.erase(found);
            }
        }
        newestReaderFences_[key] = ReaderFence { *readerFence, chosen->serial };
        return superseded;
    });
    // The old fence has already left the slot's list, so it can be deleted outside the lock
    // without leaving a dead handle there.
    if (replaced)
        fences.deleteFence(*replaced);
    // Comes after the reader count has dropped, so the render loop wakes to the slot's new state.
    pipeline.wakeRenderLoop();
    return true;
}

} // namespace orvan
