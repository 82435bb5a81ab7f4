#pragma once

#include "Playback/Model/State/PlaybackCoreReading.hpp"

#include <cstdint>
#include <optional>

namespace orvan {

// The one owner of the playback's own state: every write goes through here;
// components that only read get it as a PlaybackCoreReading. It decides
// nothing and calls no one: its owner publishes what changed. Main thread
// only.
class PlaybackCore final : public PlaybackCoreReading {
public:
    const PlaybackState& state() const override { return state_; }
    double preferredSpeed() const override { return preferredSpeed_; }
    UserFacingPlaybackState userFacingState() const override { return userFacingState_; }
    double committedPosition() const override { return committedPosition_; }
    std::optional<std::uint64_t> authoritativePositionLineageID() const override
    {
        return authoritativePositionLineageID_;
    }
    const std::optional<ActivePlaybackTransition>& activeTransition() const override { return activeTransition_; }
    bool forcesPausedState() const override { return forcesPausedState_; }
    bool isScrubbing() const override { return isScrubbing_; }
    bool primaryAudioIsSuppressed() const override { return primaryAudioIsSuppressed_; }

    // The state to change in place.
    PlaybackState& editState() { return state_; }
    void setPreferredSpeed(double speed) { preferredSpeed_ = speed; }
    // Each answers whether the value changed.
    bool selectUserFacingState(UserFacingPlaybackState state);
    bool setScrubbing(bool scrubbing);
    bool setPrimaryAudioSuppressed(bool suppressed);
    // A position and its lineage are committed together.
    void commitPosition(double position, std::optional<std::uint64_t> lineageID);
    void setAuthoritativePositionLineageID(std::optional<std::uint64_t> lineageID)
    {
        authoritativePositionLineageID_ = lineageID;
    }
    void setForcesPausedState(bool forces) { forcesPausedState_ = forces; }
    void openTransition(const ActivePlaybackTransition& transition) { activeTransition_ = transition; }
    // The transition in force with that identity, now closed; it no longer
    // forces the paused state. None when another one, or none, is in force.
    std::optional<ActivePlaybackTransition> closeTransition(std::uint64_t identity);

private:
    PlaybackState state_ {};
    double preferredSpeed_ = 1;
    UserFacingPlaybackState userFacingState_ = UserFacingPlaybackState::paused;
    double committedPosition_ = 0;
    std::optional<std::uint64_t> authoritativePositionLineageID_;
    std::optional<ActivePlaybackTransition> activeTransition_;
    bool forcesPausedState_ = false;
    bool isScrubbing_ = false;
    bool primaryAudioIsSuppressed_ = false;
};

} // namespace orvan
