/*
 * Keeps one slot under one lock: begin fills it, and complete or cancel empties it. Callers hold
 * copies of the request, whose id decides whether a late answer still counts.
 */
#include "Playback/Engine/Readings/MPVPlaybackObservationGate.hpp"

namespace orvan {

std::optional<MPVPlaybackObservationGate::Request> MPVPlaybackObservationGate::begin(
    const MPVPlaybackObservationScope& scope)
{
    std::lock_guard guard(lock_);
    if (activeRequest_)
        return std::nullopt;
    activeRequest_ = Request { Uuid::random(), scope };
    return activeRequest_;
}

bool MPVPlaybackObservationGate::contains(const Request& request) const
{
    std::lock_guard guard(lock_);
    return activeRequest_ && activeRequest_->id == request.id;
}

bool MPVPlaybackObservationGate::complete(const Request& request, const MPVPlaybackObservationScope& current)
{
    std::lock_guard guard(lock_);
    // Ids are compared, not scopes: after a cancel and a new begin with an equal scope, the first
    // request's answer must not retire the second.
    if (!activeRequest_ || activeRequest_->id != request.id)
        return false;
    // Emptied before the scopes are compared, so an outdated reading still frees the gate.
    activeRequest_.reset();
    return request.scope == current;
}

void MPVPlaybackObservationGate::cancel()
{
    std::lock_guard guard(lock_);
    activeRequest_.reset();
}

std::optional<MPVPlaybackObservationGate::Request> MPVPlaybackObservationGate::pending() const
{
    std::lock_guard guard(lock_);
    return activeRequest_;
}

} // namespace orvan
