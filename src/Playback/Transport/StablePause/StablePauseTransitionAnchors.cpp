/*
 * Keeps the one pending anchor settlement and carries it to its end: beginning one supersedes the
 * last, establishing it publishes the anchor, and invalidating it resets anchors_. The Pending
 * that beginAnchorSettlement returns is the ticket establishAnchor takes back. Every change made
 * to anchors_ here is followed by stateChanged(), before any host, waiter or request hears of it.
 */
#include "Playback/Transport/StablePause/StablePauseTransition.hpp"

#include <algorithm>

namespace orvan {

namespace {

// A proposed position given by the caller matches only an equal one; none
// matches anything.
bool proposalMatches(std::optional<double> proposed, const StablePlaybackAnchorCoordinator::Pending& pending)
{
    return !proposed || (pending.proposedPosition && *pending.proposedPosition == *proposed);
}

} // namespace

void StablePauseTransition::resetAnchors()
{
    anchors_.reset();
    stateChanged();
}

StablePauseTransition::Pending StablePauseTransition::beginAnchorSettlement(const MediaSessionID& mediaSessionID,
    Reason reason, std::optional<double> proposedPosition)
{
    const Pending pending = anchors_.supersede(mediaSessionID, reason, proposedPosition);
    stateChanged();
    // A request belongs to one generation. If it holds 4 and the new settlement got 5, no anchor
    // of generation 5 would complete it, so it is ended as failed now.
    if (activeRequest_ && activeRequest_->generation != pending.generation) {
        completeRequest(false);
    }
    return pending;
}

bool StablePauseTransition::isAwaitingAnchor(Reason reason, std::optional<double> proposedPosition) const
{
    const auto& pending = anchors_.pending();
    // Compares the optionals themselves: with 12.5 pending, asking with no position gives false
    // here, while matchingAnchorSettlement would accept it.
    return pending && pending->reason == reason && pending->proposedPosition == proposedPosition;
}

std::optional<StablePauseTransition::Pending> StablePauseTransition::matchingAnchorSettlement(Reason reason,
    std::optional<double> proposedPosition) const
{
    const auto& pending = anchors_.pending();
    if (!pending || pending->reason != reason || !proposalMatches(proposedPosition, *pending)) {
        return std::nullopt;
    }
    return pending;
}

void StablePauseTransition::establishAnchor(const Pending& pending, double position,
    std::optional<std::uint64_t> publicationSerial, std::optional<std::uint64_t> lineageID,
    const std::optional<TransportOperationToken>& pauseToken)
{
    const auto anchor = anchors_.establish(pending, position, publicationSerial);
    stateChanged();
    // Without an anchor nothing is published, and the waiters and the active request keep waiting.
    if (!anchor) {
        return;
    }
    if (const auto host = host_.lock()) {
        host->publishAnchor(*anchor, pending.reason, lineageID, pauseToken);
    }
    waiters_.establish(*anchor);
    if (activeRequest_ && activeRequest_->generation == anchor->generation) {
        completeRequest(true);
    }
    // Locked afresh, because the host is not kept alive while waiters and the request complete and
    // may be gone by now.
    if (const auto host = host_.lock()) {
        host->didEstablishAnchor(*anchor, pending.reason);
    }
}

void StablePauseTransition::invalidateAnchor() { resetAnchors(); }

void StablePauseTransition::invalidateAnchor(const std::vector<Reason>& matching,
    std::optional<double> proposedPosition)
{
    const auto& pending = anchors_.pending();
    // An empty list of reasons matches nothing, so it resets nothing; the overload without
    // arguments resets unconditionally.
    if (!pending || std::find(matching.begin(), matching.end(), pending->reason) == matching.end()
        || !proposalMatches(proposedPosition, *pending)) {
        return;
    }
    resetAnchors();
}

bool StablePauseTransition::hasStableAnchor(double position) const
{
    return anchors_.hasStableAnchor() && anchors_.anchor()->position == position;
}

void StablePauseTransition::cancelAnchorWaiters()
{
    // Leaves anchors_ alone: a pending settlement can still be established after its waiters were
    // cancelled.
    waiters_.cancelAll();
    completeRequest(false);
}

void StablePauseTransition::waitForAnchor(const MediaSessionID& mediaSessionID, std::optional<double> target,
    double timeout, StablePlaybackAnchorWaitCoordinator::Completion completion,
    const CancellationToken& cancellation)
{
    waiters_.wait(mediaSessionID, target, timeout, std::move(completion), cancellation);
}

} // namespace orvan
