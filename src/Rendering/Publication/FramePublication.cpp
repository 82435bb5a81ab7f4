/*
 * Gives a finished render a serial and decides who hears of it. Before rendering,
 * sharableLastRender and redrawsLastRenderUnseen tell whether lastEngineRender can stand in for
 * new work. Afterwards publishCurrent checks the job against the present state, then either hands
 * a capture to the causal lease for its own announcement or makes an ordinary frame the published
 * slot and plans a delivery. dropForStaleRevision is the other ending, for a capture whose decoder
 * has moved on. All of them rely on lastEngineRender being forgotten whenever a render ends up
 * unpublished.
 */
#include "Rendering/Publication/FramePublication.hpp"

#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/MainView/Provenance/FramePublicationOrigin.hpp"

namespace orvan {

namespace {

void storeFence(FrameSlot& slot, std::optional<FrameFence> readyFence)
{
    // A render reserves a slot only after its old fence was deleted, so the
    // slot never has one here to lose.
    slot.readyFence = readyFence;
    // The render has replaced the old picture, so its serial must stop being found here even if no
    // new publication follows.
    slot.content = FrameSlotContent::vacant();
}

// The held frame drawn again with what changed over it: it takes the held
// one's place on screen and the position that one proved.
void followRedraw(FramePipelineState& state, FrameSlotIndex slotIndex, std::uint64_t serial)
{
    // If held serial 20 has position 3.5, redraw 21 is given 3.5 as well. A held frame without a
    // known position passes none on, but the redraw still takes its place.
    if (const auto held = state.heldPresentationSlot) {
        const auto heldSerial = state.slot(*held).content.serial();
        const auto position = heldSerial ? state.sampledPositions.find(*heldSerial) : state.sampledPositions.end();
        if (position != state.sampledPositions.end())
            state.sampledPositions[serial] = position->second;
    }
    state.heldPresentationSlot = slotIndex;
}

} // namespace

bool FramePublication::isCurrent(const FramePipelineState& state, const FrameRenderJob& job)
{
    // The null test matters when no context is active: a job without a context would otherwise
    // compare equal to it.
    return state.configuration.enabled && state.activeContext != nullptr && job.context == state.activeContext
        && job.generation == state.configuration.generation;
}

std::optional<FrameSlotIndex> FramePublication::sharableLastRender(const FramePipelineState& state,
    const FrameRenderJob& job)
{
    const auto& last = state.lastEngineRender;
    const auto* capture = job.causalCapture ? &job.causalCapture->provenance : nullptr;
    if (!capture || !(capture->positionProvenance() || capture->isMediaLoad()) || !last || !isCurrent(state, job)
        || last->context != job.context || last->generation != job.generation || !(last->size == job.size)
        || last->screenPotential != state.maximumScreenPotential)
        return std::nullopt;
    const auto slot = last->slot;
    const auto is = [slot](const std::optional<FrameSlotIndex>& other) { return other == slot; };
    const auto& drawn = state.drawnPresentation.main;
    // A native step's retained picture is the very frame its capture proves;
    // a media replacement's must stay the one it kept.
    const auto& owner = state.presentationHold.owner;
    // With slot 3 retained, a native step's capture may share it, but under a media replacement or
    // any other owner it is off limits.
    const bool keepsRetained = is(state.retainedPresentationSlot) && !(owner && owner->isNativeFrameStep());
    // The slot can have been rendered into again since, so its content must still include the
    // remembered serial. The other tests rule out slots that a hold, a rollback, the lease or the
    // main surface relies on.
    if (!state.slot(slot).content.contains(last->serial) || is(state.heldPresentationSlot) || keepsRetained
        || is(state.stepRollbackSlot)
        || is(state.causalPublicationLease.protectedSlot()) || (drawn && drawn->slot == slot))
        return std::nullopt;
    return slot;
}

bool FramePublication::redrawsLastRenderUnseen(const FramePipelineState& state, const FrameRenderJob& job)
{
    const auto& last = state.lastEngineRender;
    const auto& hold = state.presentationHold;
    // A capture with its own render updates lastEngineRender but not publishedSlot, and pin can
    // move publishedSlot alone. In both cases the slots normally differ and the engine's redraw
    // has to be rendered.
    return hold.isHeld() && !hold.followsRedraws && last && isCurrent(state, job) && last->context == job.context
        && last->generation == job.generation && last->size == job.size
        && last->screenPotential == state.maximumScreenPotential && state.publishedSlot == last->slot
        && state.slot(last->slot).content.contains(last->serial);
}

FramePublication::Outcome FramePublication::publishCurrent(FramePipelineState& state, FrameSlotIndex slotIndex,
    std::optional<FrameFence> readyFence, const FrameRenderJob& job,
    FramePublicationUpdate update, bool traceWish, bool sharesSlot)
{
    Outcome outcome;
    auto& slot = state.slot(slotIndex);
    if (sharesSlot) {
        if (!isCurrent(state, job))
            return outcome;
        // The answer given before this lock may be outdated, for instance because the slot was
        // drawn or held since. Nothing is published then, and both flags are set so that the
        // capture gets a render of its own.
        if (sharableLastRender(state, job) != slotIndex) {
            state.renderDemand = true;
            state.forceRender = true;
            return outcome;
        }
    } else {
        // Done before the job is judged, because the fence belongs to work already issued into
        // this slot, wanted or not.
        storeFence(slot, readyFence);
    }

    // A capture is tied to its command and skips the token test. An ordinary job must match
    // exactly: one without a token is dropped during a movement, and one with a token is dropped
    // after the movement ends.
    const bool publishable = isCurrent(state, job)
        && (job.causalCapture || job.movementToken == state.movementToken);
    if (!publishable) {
        // The slot was just left vacant and the engine's newest picture is lost, so an older
        // render must not pass for it. Shared captures do not reach this point: they were found
        // current above.
        state.lastEngineRender.reset();
        // A media load has no later frame to wait for, so its requester must
        // hear at once; a position or movement capture stays expected and is
        // rendered again by the next job.
        if (job.carriesMediaLoadCapture() && state.causalPublicationLease.reject(*job.causalCapture))
            outcome.rejectedCapture = job.causalCapture;
        return outcome;
    }

    // Counted only after the checks, so a dropped frame uses up no serial.
    const std::uint64_t serial = ++state.publicationSerial;
    outcome.published = true;
    outcome.serial = serial;
    FramePublicationOrigin origin;
    if (job.causalCapture)
        origin = FramePublicationOrigin::decoderBoundaryCapture(*job.causalCapture);
    else if (job.movementToken)
        origin = FramePublicationOrigin::movementSessionObservation(*job.movementToken);
    // A shared slot keeps the content it had. If slot 2 holds serial 30 and a capture shares it as
    // 31, the slot still says 30 and the lease is told that 31 lives there.
    if (!sharesSlot) {
        slot.content = FrameSlotContent::published(serial, origin, update);
        state.lastEngineRender = FramePipelineState::EngineRender { slotIndex, serial, job.context, job.generation,
            job.size, state.maximumScreenPotential };
    }

    if (job.causalCapture) {
        const auto& capture = *job.causalCapture;
        // The lease can refuse a capture. Its serial stays used and the outcome still says
        // published, but there is no announcement of its own.
        if (state.causalPublicationLease.publish(capture, slotIndex, serial, sharesSlot, update)) {
            if (capture.evidence.settledEnginePosition)
                state.sampledPositions[serial] = *capture.evidence.settledEnginePosition;
            outcome.announcement = Announcement { serial, capture.provenance, capture.evidence };
        }
    } else {
        state.publishedSlot = slotIndex;
        const auto& owner = state.presentationHold.owner;
        // Only a new frame becomes the candidate for what the step or replacement shows next; a
        // redraw of the old picture must not displace it.
        if (update == FramePublicationUpdate::newFrame && owner
            && (owner->isNativeFrameStep() || owner->isMediaReplacement()))
            state.retainedPresentationSlot = slotIndex;
        if (state.presentationHold.followsRedraws && update != FramePublicationUpdate::unavailable)
            followRedraw(state, slotIndex, serial);
    }

    if (traceWish) {
        outcome.trace = TraceFacts { serial, job.generation, slotIndex, update, state.presentationHold.isHeld(),
            job.movementToken.has_value(), job.causalCapture, !sharesSlot };
    }
    // If 8, 9 and 10 arrive before the delivery runs, only 8 plans one. A capture with its own
    // announcement needs none.
    if (!outcome.announcement && !state.presentationPending) {
        state.presentationPending = true;
        outcome.deliveryPlanned = true;
    }
    return outcome;
}

bool FramePublication::dropForStaleRevision(FramePipelineState& state, FrameSlotIndex slot,
    std::optional<FrameFence> readyFence, const CausalFrameCapture& capture, bool sharesSlot)
{
    // A shared slot was not rendered into, so its content and the record of the engine's last
    // render remain true.
    if (!sharesSlot) {
        storeFence(state.slot(slot), readyFence);
        state.lastEngineRender.reset();
    }
    return state.causalPublicationLease.reject(capture);
}

PlaybackTracePayload FramePublication::texturePublishedPayload(const TraceFacts& facts)
{
    // Every key is present from the start, so a frame without a capture reports null for the
    // decoder fields instead of omitting them.
    PlaybackTracePayload payload {
        { "slot", facts.slot },
        { "frameUpdate", rawValue(facts.update) },
        { "held", facts.held },
        { "rendered", facts.rendered },
        { "provenanceKind", PlaybackTraceValue::null() },
        { "decoderCore", PlaybackTraceValue::null() },
        { "nativeCommandID", PlaybackTraceValue::null() },
        { "captureAttemptID", PlaybackTraceValue::null() },
        { "decoderBoundary", PlaybackTraceValue::null() },
    };
    if (facts.capture) {
        const auto& capture = *facts.capture;
        payload["provenanceKind"] = FramePublicationOrigin::decoderBoundaryCapture(capture).kind();
        payload["decoderCore"] = capture.evidence.ticket.coreIdentity().toString();
        payload["nativeCommandID"] = capture.evidence.commandID;
        if (auto attempt = capture.provenance.captureAttemptID())
            payload["captureAttemptID"] = attempt->toString();
        payload["decoderBoundary"] = capture.evidence.ticket.revision();
    } else {
        payload["provenanceKind"] = facts.carriesMovementToken ? "movement-session-observation" : "unattributed";
    }
    return payload;
}

PlaybackTracePayload FramePublication::captureRejectedPayload(const CausalFrameCapture& capture)
{
    return {
        { "decoderCore", capture.evidence.ticket.coreIdentity().toString() },
        { "decoderBoundary", capture.evidence.ticket.revision() },
        { "nativeCommandID", capture.evidence.commandID },
    };
}

} // namespace orvan
