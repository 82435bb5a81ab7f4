#pragma once

#include "Playback/MainView/FramePresentationHoldOwner.hpp"

#include <optional>

namespace orvan {

// The rules of holding the picture. A media-replacement hold is the
// strongest: no other owner takes it over or ends it, and it outlives a
// change of renderer core.
struct FramePresentationHoldLifecycle {
    std::optional<FramePresentationHoldOwner> owner {};
    // The held picture follows the engine's redraws of it: something drawn
    // over a paused frame changed (a subtitle chosen, shown, hidden or
    // moved), and the engine draws the same frame again with it. Ends with
    // the owner's hold.
    bool followsRedraws = false;

    bool isHeld() const { return owner.has_value(); }
    bool isHeldBy(const FramePresentationHoldOwner& candidate) const { return owner == candidate; }
    // Replaces any owner (an equal one included), except that a
    // media-replacement hold refuses every other owner.
    bool acquire(const FramePresentationHoldOwner& newOwner);
    // An absent requester ends any hold but a media-replacement one, also
    // when nothing is held; a named requester ends only its own hold.
    bool release(const std::optional<FramePresentationHoldOwner>& requester);
    void reset()
    {
        owner.reset();
        followsRedraws = false;
    }
    // Only for the current owner; true when it holds.
    bool followRedraws(const FramePresentationHoldOwner& requester);
    void rendererConfigurationChanged(bool coreChanged);

    bool operator==(const FramePresentationHoldLifecycle&) const = default;
};

} // namespace orvan
