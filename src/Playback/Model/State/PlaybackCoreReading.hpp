#pragma once

#include "Playback/Model/PlaybackState.hpp"
#include "Playback/Model/StablePlaybackAnchor.hpp"
#include "Playback/Model/State/Transitions/PlaybackTransition.hpp"
#include "Playback/Model/UserFacingPlaybackState.hpp"

#include <cstdint>
#include <optional>

namespace orvan {

// A transition a feature opened from a stable pause, while it is in force.
struct ActivePlaybackTransition {
    PlaybackTransition transition;
    StablePlaybackAnchor origin;
    std::uint64_t settlementGeneration = 0;
    // The time of the frame drawn at the origin, where a failed feature
    // goes back to.
    double drawnOrigin = 0;

    bool operator==(const ActivePlaybackTransition&) const = default;
};

// What a component that only reads sees of the playback's own state: the
// published state, the speeds and what the user sees, the committed position
// with its lineage, and the transition in force. Main thread only.
class PlaybackCoreReading {
public:
    virtual ~PlaybackCoreReading() = default;

    // The state as last published (the engine's readings merged with what
    // the playback decided).
    virtual const PlaybackState& state() const = 0;
    // The speed chosen for ordinary playback.
    virtual double preferredSpeed() const = 0;
    virtual UserFacingPlaybackState userFacingState() const = 0;
    // Where the playback last settled, and the engine-driven pipeline that
    // carried it there; no lineage when nothing playing carried it.
    virtual double committedPosition() const = 0;
    virtual std::optional<std::uint64_t> authoritativePositionLineageID() const = 0;
    virtual const std::optional<ActivePlaybackTransition>& activeTransition() const = 0;
    // While a feature's transition is in force the state reads as paused,
    // whatever the engine reports.
    virtual bool forcesPausedState() const = 0;
    virtual bool isScrubbing() const = 0;
    // App-driven movement's own sound has taken over from the engine's.
    virtual bool primaryAudioIsSuppressed() const = 0;
};

} // namespace orvan
