#pragma once

#include "Playback/Transport/Session/PlaybackTransitionOwnership.hpp"

#include <optional>

namespace orvan {

// What the position projector asks of the playback it projects: the
// transitions the playback's features and
// media own, the way back from a transition that lost its owner, and the
// engine as last read. Main thread only.
class PlaybackPositionProjectorHost {
public:
    virtual ~PlaybackPositionProjectorHost() = default;

    // A transition a feature opened from a stable pause, while it runs.
    virtual std::optional<PlaybackTransitionOwnership> featureTransitionOwnership() = 0;
    // A stable anchor again, or the latest transport's mode.
    virtual void recoverStableAnchorOrLatestTransport() = 0;
    // The refresh tick runs.
    virtual bool refreshIsActive() const = 0;

    // The engine's position and speed as last read, none before a reading.
    virtual std::optional<double> lastObservedEnginePosition() const = 0;
    virtual std::optional<double> lastObservedEngineSpeed() const = 0;
};

} // namespace orvan
