/*
 * Holds either an established anchor or a pending settlement while moving from one to the other. A
 * begin withdraws the old anchor and hands out a settlement, which the caller must give back to
 * establish to obtain the new anchor. The generation advances on each begin and reset, which tells
 * settlements apart even when their other values are equal.
 */
#include "Playback/Model/Anchors/StablePlaybackAnchorCoordinator.hpp"

#include <cmath>
#include <utility>

namespace orvan {

StablePlaybackAnchorCoordinator::StablePlaybackAnchorCoordinator(std::optional<StablePlaybackAnchor> anchor,
    std::optional<Pending> pending,
    std::uint64_t generation)
    : anchor_(std::move(anchor))
    , pending_(std::move(pending))
    , generation_(generation)
{
}

StablePlaybackAnchorCoordinator::Pending StablePlaybackAnchorCoordinator::begin(
    const MediaSessionID& mediaSessionID, StablePlaybackAnchorSettlementReason reason,
    std::optional<double> proposedPosition)
{
    ++generation_; // unsigned: wraps at the top
    // A NaN would make the settlement unequal to itself, so it could never
    // be established; a position that is not finite proposes nothing.
    if (proposedPosition && !std::isfinite(*proposedPosition)) {
        proposedPosition.reset();
    }
    Pending settlement { mediaSessionID, generation_, reason, proposedPosition };
    // The old anchor goes at once, so none is available until this settlement is established.
    anchor_.reset();
    pending_ = settlement;
    return settlement;
}

StablePlaybackAnchorCoordinator::Pending StablePlaybackAnchorCoordinator::supersede(
    const MediaSessionID& mediaSessionID, StablePlaybackAnchorSettlementReason reason,
    std::optional<double> proposedPosition)
{
    return begin(mediaSessionID, reason, proposedPosition);
}

std::optional<StablePlaybackAnchor> StablePlaybackAnchorCoordinator::establish(
    const Pending& settlement, double position, std::optional<std::uint64_t> publicationSerial)
{
    // Only the settlement now pending is accepted. A repeated call with the same one fails too,
    // because success clears the pending state.
    if (!pending_ || !(*pending_ == settlement)) {
        return std::nullopt;
    }
    // Refusing here leaves the settlement pending, so the caller can try again with a finite
    // position.
    if (!std::isfinite(position)) {
        return std::nullopt;
    }
    StablePlaybackAnchor established { pending_->mediaSessionID, pending_->generation, position, publicationSerial };
    anchor_ = established;
    pending_.reset();
    return established;
}

void StablePlaybackAnchorCoordinator::reset()
{
    ++generation_;
    anchor_.reset();
    pending_.reset();
}

} // namespace orvan
