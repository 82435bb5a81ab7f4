#pragma once

#include "Playback/Transport/Session/PlaybackTransitionOwnership.hpp"

#include <optional>

namespace orvan {

// What the position projector asks of the playback it projects: the
// transition a feature owns, and the way back from a transition that lost
// its owner. Main thread only.
class PlaybackPositionProjectorHost {
public:
    virtual ~PlaybackPositionProjectorHost() = default;

    // A transition a feature opened from a stable pause, while it runs.
    virtual std::optional<PlaybackTransitionOwnership> featureTransitionOwnership() = 0;
    // A stable anchor again, or the latest transport's mode.
    virtual void recoverStableAnchorOrLatestTransport() = 0;
};

} // namespace orvan
