#include "Playback/Model/State/Transitions/PlaybackTransitionOperation.hpp"

namespace orvan {

StablePlaybackAnchorSettlementReason PlaybackTransitionOperation::stableAnchorSettlementReason() const
{
    using Reason = StablePlaybackAnchorSettlementReason;
    if (as<Seek>()) {
        return Reason::positionOperation;
    }
    if (as<NeighbouringFrame>()) {
        return Reason::frameNavigation;
    }
    if (as<Scrub>()) {
        return Reason::scrubbing;
    }
    // A transition into a stable pause and a transport handoff both end in
    // an ordinary pause.
    return Reason::ordinaryPause;
}

} // namespace orvan
