/*
 * Keeps one paused anchor in memory and replaces it as steps complete. A step passes through in a
 * fixed order: beginTransition puts the internal state into transitioning, settle stores the
 * reported position and serial, and finishTransition turns them into the next paused anchor.
 * Accepted transitions are logged in begun and finish calls in finished, so a test can compare the
 * two. A settle that arrives after its finish stays stored and counts for the next transition that
 * completes.
 */
#pragma once

#include "Playback/Model/State/PlaybackStateOwning.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvan::test {

// The owner of the playback state as frame stepping sees it: a paused anchor
// that takes transitions toward a paused anchor and, when a step completes,
// moves to the position the step reported as authoritative.
class FakePlaybackStateOwner final : public PlaybackStateOwning {
public:
    explicit FakePlaybackStateOwner(StablePlaybackAnchor anchor)
        : anchor(anchor)
        , internal(InternalPlaybackState::stablePaused({ anchor }))
    {
    }

    UserFacingPlaybackState userFacingPlaybackState() const override { return userFacing; }
    InternalPlaybackState internalPlaybackState() const override { return internal; }
    double preferredPlaybackSpeed() const override { return speed; }
    double mediaDuration() const override { return duration; }
    bool mediaIsAtEnd() const override { return atEnd; }
    std::optional<double> mediaFirstFramePosition() const override { return firstFrame; }

    bool beginTransition(const PlaybackTransition& transition, const StablePlaybackAnchor& from) override
    {
        // A refused transition leaves the state as it was and is not logged in begun.
        if (refusesTransitions || !internal.acceptsTransition(transition, from))
            return false;
        begun.push_back(transition);
        internal = InternalPlaybackState::transitioning(transition);
        return true;
    }

    void finishTransition(std::uint64_t identity, PlaybackTransitionOutcome outcome) override
    {
        // Logged before the identity check, so a late or repeated finish still shows up in
        // finished although it changes nothing else.
        finished.push_back({ identity, outcome });
        const auto* transition = internal.as<PlaybackTransition>();
        if (!transition || transition->identity != identity)
            return;
        // With generation 1 and settled at 2.04 with serial 7, the new anchor is generation 2 at
        // 2.04 with serial 7 in the same session. Any other outcome, or a completion without a
        // settle, returns to the old anchor and generation.
        if (outcome == PlaybackTransitionOutcome::completed && settled) {
            anchor = { anchor.mediaSessionID, anchor.generation + 1, settled->first, settled->second };
        }
        settled.reset();
        internal = InternalPlaybackState::stablePaused({ anchor });
        // Called last, when the state is paused again, so the callback can begin the next
        // transition.
        if (onFinished)
            onFinished(identity, outcome);
    }

    // What a step reported as authoritative before it finished.
    void settle(double position, std::optional<std::uint64_t> serial) { settled = { { position, serial } }; }
    void pauseAt(StablePlaybackAnchor newAnchor)
    {
        anchor = newAnchor;
        internal = InternalPlaybackState::stablePaused({ anchor });
        userFacing = UserFacingPlaybackState::paused;
    }

    struct Finish {
        std::uint64_t identity;
        PlaybackTransitionOutcome outcome;
        bool operator==(const Finish&) const = default;
    };

    StablePlaybackAnchor anchor;
    InternalPlaybackState internal;
    UserFacingPlaybackState userFacing = UserFacingPlaybackState::paused;
    double speed = 1;
    double duration = 10;
    bool atEnd = false;
    std::optional<double> firstFrame;
    bool refusesTransitions = false;
    std::optional<std::pair<double, std::optional<std::uint64_t>>> settled;
    std::vector<PlaybackTransition> begun;
    std::vector<Finish> finished;
    std::function<void(std::uint64_t, PlaybackTransitionOutcome)> onFinished;
};

} // namespace orvan::test
