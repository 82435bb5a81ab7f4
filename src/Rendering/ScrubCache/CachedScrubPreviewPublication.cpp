/*
 * Admits a cached scrub preview and later publishes the picture drawn for it. The drawing happens
 * between the two calls, so publish tests the pipeline state again before it makes the slot the
 * held picture. A refused picture leaves its slot vacant and uses up no serial.
 */
#include "Rendering/ScrubCache/CachedScrubPreviewPublication.hpp"

#include "Playback/MainView/Provenance/FramePublicationOrigin.hpp"

namespace orvan {

namespace {

bool stillAdmitted(const FramePipelineState& state, const CachedScrubPreviewPublication::Admission& admission,
    const FramePresentationHoldOwner& owner)
{
    return state.configuration.enabled && state.activeContext == admission.context
        && state.configuration.generation == admission.generation && state.presentationHold.isHeldBy(owner);
}

} // namespace

std::optional<CachedScrubPreviewPublication::Admission>
CachedScrubPreviewPublication::admit(const FramePipelineState& state, const FramePresentationHoldOwner& owner,
    const std::optional<FrameStepPreviewRequest>& step)
{
    if (!state.configuration.enabled || !state.presentationHold.isHeldBy(owner) || !state.activeContext
        || !state.configuration.targetSize.isRenderable())
        return std::nullopt;
    if (step) {
        // A step is bound to the picture it starts from: once the held slot is empty or carries
        // another serial, the neighbour would belong to a different picture.
        const auto held = state.heldPresentationSlot;
        if (!held || !state.isValidSlot(*held) || !state.slot(*held).content.contains(step->heldSerial))
            return std::nullopt;
    }
    return Admission { state.activeContext, state.configuration.targetSize, state.configuration.generation };
}

std::optional<std::uint64_t> CachedScrubPreviewPublication::publish(FramePipelineState& state, FrameSlotIndex slotIndex,
    std::optional<FrameFence> readyFence,
    const Admission& admission,
    const FramePresentationHoldOwner& owner,
    bool isStep, bool hasOrderedFrom)
{
    auto& slot = state.slot(slotIndex);
    // Set before the admission test, so a vacated slot also keeps the fence of what was drawn into
    // it.
    slot.readyFence = readyFence;
    if (!stillAdmitted(state, admission, owner)) {
        slot.content = FrameSlotContent::vacant();
        return std::nullopt;
    }
    const std::uint64_t serial = ++state.publicationSerial;
    // Must run before heldPresentationSlot is overwritten below. With slot 1 held, a first step
    // into slot 2 records 1; a second step into slot 0 finds the rollback already set and leaves
    // it at 1.
    if (isStep && !state.stepRollbackSlot)
        state.stepRollbackSlot = state.heldPresentationSlot;
    slot.content = FrameSlotContent::published(serial, FramePublicationOrigin::cachedScrubPreview(owner),
        FramePublicationUpdate::newFrame);
    state.heldPresentationSlot = slotIndex;
    if (!hasOrderedFrom)
        state.retainedPresentationSlot.reset();
    return serial;
}

} // namespace orvan
