/*
 * Routes key events to the bindings of the key table and runs their repeats on timers. For a key
 * with a group, the lifecycle decides which held key is active; the router then stops the old
 * timer, runs the closures and starts the timer of the key that takes over, so a group has at most
 * one timer. Groupless keys only run their press. Timers keep a reference to the player, so it
 * must outlive them or cancelAll must come first.
 */
#include "Controls/Keys/PlayerKeyBindingRouter.hpp"

#include "Controls/Keys/PlayerKeyBindingHost.hpp"
#include "Controls/Keys/PlayerKeyBindings.hpp"

#include <cmath>

namespace orvan {

PlayerKeyBindingRouter::PlayerKeyBindingRouter(Scheduler& scheduler)
    : scheduler_(scheduler)
{
}

bool PlayerKeyBindingRouter::keyDown(const PlatformKeyEvent& event, PlayerKeyBindingHost& player)
{
    const PlayerKeyBinding* binding = PlayerKeyBindings::binding(event.keyCode);
    if (!binding)
        return false;
    // Repeating is the router's own business.
    if (event.isARepeat)
        return true;
    const KeyModifierFlags masked = event.modifiers & binding->supportedModifiers;
    if (binding->group) {
        // Also for a key already held, whose release was lost.
        lifecycle_.updateModifiers(masked, event.keyCode);
        // A second press of a held key is consumed without running its press closure or restarting
        // its timer.
        if (!lifecycle_.press(event.keyCode, *binding->group))
            return true;
        // The key active before is only deactivated: no key-up for it.
        repeatTimers_.erase(*binding->group);
    }
    if (!binding->keyDown(player, masked)) {
        if (binding->group) {
            // A refused press is taken back off the stack. The older key's timer is already gone
            // by then, so that key has to be reactivated to go on repeating.
            const auto change = lifecycle_.release(event.keyCode, *binding->group);
            if (change && change->activatedKeyCode)
                reactivate(*change->activatedKeyCode, *binding->group, player);
        }
        return false;
    }
    if (binding->holdPresentation == PlayerKeyBinding::HoldPresentation::seekIndicator)
        player.beginKeyboardSeekIndicatorHold();
    if (binding->group)
        scheduleRepeats(*binding, *binding->group, player, std::nullopt);
    return true;
}

bool PlayerKeyBindingRouter::keyUp(const PlatformKeyEvent& event, PlayerKeyBindingHost& player)
{
    const PlayerKeyBinding* binding = PlayerKeyBindings::binding(event.keyCode);
    if (!binding || !binding->group)
        return false;
    const auto change = lifecycle_.release(event.keyCode, *binding->group);
    if (!change)
        return false;
    const KeyModifierFlags masked = event.modifiers & binding->supportedModifiers;
    // When an older key is released below the active one, the group's timer belongs to the newer
    // key and keeps running; only the released key's own keyUp follows.
    if (change->deactivatedKeyCode) {
        repeatTimers_.erase(*binding->group);
        // The older key takes over before the released one lets go.
        if (change->activatedKeyCode)
            reactivate(*change->activatedKeyCode, *binding->group, player);
    }
    binding->keyUp(player, masked);
    if (binding->holdPresentation == PlayerKeyBinding::HoldPresentation::seekIndicator)
        player.endKeyboardSeekIndicatorHold();
    return true;
}

void PlayerKeyBindingRouter::modifiersChanged(KeyModifierFlags modifiers, PlayerKeyBindingHost& player)
{
    // The loop runs over a copy of the held keys, so a closure that leads to a press or release
    // cannot invalidate it.
    for (const std::uint16_t keyCode : lifecycle_.allHeldKeyCodes()) {
        const PlayerKeyBinding* binding = PlayerKeyBindings::binding(keyCode);
        if (!binding)
            continue;
        const KeyModifierFlags masked = modifiers & binding->supportedModifiers;
        lifecycle_.updateModifiers(masked, keyCode);
        // A key waiting below a newer one sees the flags when it is active again.
        if (binding->group && lifecycle_.activeKey(*binding->group) == keyCode)
            binding->modifiersChanged(player, masked);
    }
}

void PlayerKeyBindingRouter::cancelAll(PlayerKeyBindingHost& player)
{
    repeatTimers_.clear();
    // The stacks are emptied before the closures run, and no older key is reactivated: each held
    // key just gets its keyUp, without modifiers.
    for (const std::uint16_t keyCode : lifecycle_.removeAll()) {
        const PlayerKeyBinding* binding = PlayerKeyBindings::binding(keyCode);
        if (!binding)
            continue;
        binding->keyUp(player, KeyModifierFlags::none);
        if (binding->holdPresentation == PlayerKeyBinding::HoldPresentation::seekIndicator)
            player.endKeyboardSeekIndicatorHold();
    }
}

// A key active again after the newer key of its group went: it carries on
// with the modifiers recorded for it, and repeats at once.
void PlayerKeyBindingRouter::reactivate(std::uint16_t keyCode, PlayerKeyGroup group, PlayerKeyBindingHost& player)
{
    const PlayerKeyBinding* binding = PlayerKeyBindings::binding(keyCode);
    if (!binding)
        return;
    // Uses the modifiers last recorded, which modifiersChanged keeps current even while the key
    // waits below another.
    binding->reactivate(player, lifecycle_.modifiers(keyCode));
    scheduleRepeats(*binding, group, player, 0.0);
}

void PlayerKeyBindingRouter::scheduleRepeats(const PlayerKeyBinding& binding, PlayerKeyGroup group,
    PlayerKeyBindingHost& player, std::optional<double> threshold)
{
    if (!binding.continuousEachTick || !binding.holdProfile || !binding.holdProfile->repeatsPerSecond)
        return;
    const double repeatsPerSecond = *binding.holdProfile->repeatsPerSecond;
    const double delay = threshold.value_or(binding.holdProfile->threshold);
    // Written as a negated comparison so that NaN is refused along with zero and negative rates.
    if (!(repeatsPerSecond > 0) || !std::isfinite(repeatsPerSecond) || !std::isfinite(delay))
        return;
    // The timer ticks at the repeat rate from the start, and ticks before this time do nothing.
    // With a threshold of 0.25 and 10 repeats a second, a tick at 0.2 is skipped and one at 0.3
    // acts.
    const double firstRepeatAt = scheduler_.now() + delay;
    const std::uint16_t keyCode = binding.keyCode;
    repeatTimers_[group] = scheduler_.every(1.0 / repeatsPerSecond, [this, &player, &binding, group, keyCode, firstRepeatAt] {
        // Modifiers are looked up on each tick, so a change during the hold applies from the next
        // repeat.
        if (lifecycle_.activeKey(group) == keyCode && firstRepeatAt <= scheduler_.now())
            binding.continuousEachTick(player, lifecycle_.modifiers(keyCode));
    });
}

} // namespace orvan
