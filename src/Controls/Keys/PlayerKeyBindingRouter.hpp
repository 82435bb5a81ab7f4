#pragma once

#include "Controls/Keys/GroupedKeyLifecycle.hpp"
#include "Platform/Input/KeyCodes.hpp"
#include "Platform/Threads/Scheduler.hpp"

#include <map>
#include <optional>

namespace orvan {

class PlayerKeyBindingHost;

// Turns the window's key events into the key table's closures. Of the keys
// held in a group only the last pressed acts; releasing it hands back to
// the one below. The system's repeats of bound keys are swallowed: a key
// that repeats does so on the router's own timer, from the injected
// scheduler. Main thread only.
class PlayerKeyBindingRouter final {
public:
    explicit PlayerKeyBindingRouter(Scheduler& scheduler);
    PlayerKeyBindingRouter(const PlayerKeyBindingRouter&) = delete;
    PlayerKeyBindingRouter& operator=(const PlayerKeyBindingRouter&) = delete;

    // True when the event is consumed; otherwise the window passes it on.
    bool keyDown(const PlatformKeyEvent& event, PlayerKeyBindingHost& player);
    bool keyUp(const PlatformKeyEvent& event, PlayerKeyBindingHost& player);
    void modifiersChanged(KeyModifierFlags modifiers, PlayerKeyBindingHost& player);
    // Releases every held key: each gets one key-up, with no modifiers.
    void cancelAll(PlayerKeyBindingHost& player);
    bool hasHeldKey(PlayerKeyGroup group) const { return lifecycle_.hasHeldKey(group); }

private:
    void reactivate(std::uint16_t keyCode, PlayerKeyGroup group, PlayerKeyBindingHost& player);
    void scheduleRepeats(const PlayerKeyBinding& binding, PlayerKeyGroup group, PlayerKeyBindingHost& player,
        std::optional<double> threshold);

    Scheduler& scheduler_;
    GroupedKeyLifecycle lifecycle_;
    // Destroyed with the router, so a timer never outlives it; the player
    // owns the router through its navigation, so it outlives the timers.
    std::map<PlayerKeyGroup, Timer> repeatTimers_;
};

} // namespace orvan
