/*
 * Tracks one frame request through three phases: idle, awaiting settlement, producing a frame.
 * beginNext() fills the slot, settled() adds the engine's evidence, and complete() or cancel()
 * empties it. The id passed to settled() and complete() keeps a late answer to an earlier request
 * from touching the current one.
 */
#include "Playback/Movement/AppDriven/AppDrivenMovementFrameRequestQueue.hpp"

namespace orvan {

std::optional<AppDrivenMovementFrameRequest> AppDrivenMovementFrameRequestQueue::beginNext(
    std::uint64_t requestID, const AppDrivenMovementFrameRequest& latest)
{
    if (!std::holds_alternative<Idle>(phase_)) {
        return std::nullopt;
    }
    phase_ = AwaitingSettlement { requestID, latest };
    return latest;
}

bool AppDrivenMovementFrameRequestQueue::settled(std::uint64_t requestID, const MPVDecoderFrameEvidence& evidence)
{
    const auto* awaiting = std::get_if<AwaitingSettlement>(&phase_);
    // A second settlement of the same request is refused too, because the phase has moved on by
    // then.
    if (awaiting == nullptr || awaiting->requestID != requestID) {
        return false;
    }
    // Copied out first, because assigning phase_ destroys the alternative that awaiting points
    // into.
    AppDrivenMovementFrameRequest request = awaiting->request;
    phase_ = ProducingFrame { requestID, std::move(request), evidence };
    return true;
}

void AppDrivenMovementFrameRequestQueue::complete(std::uint64_t requestID)
{
    // An idle slot has no id, so it equals no number and a repeated completion changes nothing.
    if (inFlightRequestID() == requestID) {
        phase_ = Idle {};
    }
}

void AppDrivenMovementFrameRequestQueue::cancel() { phase_ = Idle {}; }

std::optional<AppDrivenMovementFrameRequest> AppDrivenMovementFrameRequestQueue::inFlightValue() const
{
    if (const auto* awaiting = std::get_if<AwaitingSettlement>(&phase_)) {
        return awaiting->request;
    }
    if (const auto* producing = std::get_if<ProducingFrame>(&phase_)) {
        return producing->request;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> AppDrivenMovementFrameRequestQueue::inFlightRequestID() const
{
    if (const auto* awaiting = std::get_if<AwaitingSettlement>(&phase_)) {
        return awaiting->requestID;
    }
    if (const auto* producing = std::get_if<ProducingFrame>(&phase_)) {
        return producing->requestID;
    }
    return std::nullopt;
}

std::optional<MPVDecoderFrameEvidence> AppDrivenMovementFrameRequestQueue::evidence() const
{
    if (const auto* producing = std::get_if<ProducingFrame>(&phase_)) {
        return producing->evidence;
    }
    return std::nullopt;
}

} // namespace orvan
