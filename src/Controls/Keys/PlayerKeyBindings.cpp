/*
 * Builds the player's list of key bindings once and answers lookups in it by key code. A small
 * factory for each kind of key fills a binding with closures that forward to the host or to its
 * navigation, and makeTable() calls them one after another. The press closures return false where
 * they test for something to act on and find none, and true otherwise. The table is the shared
 * state: the keyboard adapter looks keys up in it to claim shortcut overrides and to answer
 * held-back releases.
 */
#include "Controls/Keys/PlayerKeyBindings.hpp"

#include "Controls/Keys/PlayerKeyBindingHost.hpp"
#include "Controls/Navigation/PlayerNavigationCoordinating.hpp"
#include "Playback/Model/Control/Operations/PlaybackOperations.hpp"
#include "Policy/AppPolicy.hpp"

#include <algorithm>
#include <utility>

namespace orvan {

namespace {

using Host = PlayerKeyBindingHost;
using Modifiers = KeyModifierFlags;
using Definition = PlayerKeyBinding::Definition;
using enum KeyboardNavigationDirection;

// The test of the tracking, volume and mute presses. The digits and frame keys ask for more: a
// duration, a video.
bool mediaIsLoaded(const Host& player) { return player.playbackState().hasMedia(); }

// Left and Right: a jump of one seek step, held a continuous navigation;
// Shift takes the long step.
PlayerKeyBinding timeSeek(std::string name, std::string traceName, std::uint16_t keyCode,
    KeyboardNavigationDirection direction)
{
    // The closures copy direction and keyCode, as they live in the table long after this call has
    // returned.
    return PlayerKeyBinding({
        .name = std::move(name),
        .traceName = std::move(traceName),
        .keyCode = keyCode,
        .group = PlayerKeyGroup::position,
        .supportedModifiers = Modifiers::shift,
        .holdProfile = PlayerKeyBindings::standardHold(),
        .keyDown =
            [=](Host& player, Modifiers modifiers) {
                // Without a key code this ends whichever frame hold runs. It has to come first:
                // the coordinator declines arrow navigation while a frame key is active, and the
                // press would then move nothing.
                player.navigation().endKeyboardFrameHold(std::nullopt);
                // The threshold is the one in holdProfile above, so the navigation and the binding
                // agree on when a press becomes a hold.
                player.navigation().beginKeyboardTimeNavigation(direction, keyCode, modifiers,
                    PlayerKeyBindings::standardHold().threshold);
                // True even where the navigation declines, as with no media:
                // beginKeyboardTimeNavigation() returns nothing to tell by.
                return true;
            },
        .keyUp = [=](Host& player, Modifiers) { player.navigation().endKeyboardTimeNavigation(keyCode); },
        .reactivate =
            [=](Host& player, Modifiers modifiers) {
                // No threshold goes along here, since the coordinator starts the continuous motion
                // at once.
                player.navigation().reactivateKeyboardTimeNavigation(direction, keyCode, modifiers);
            },
        .modifiersChanged =
            [](Host& player, Modifiers modifiers) { player.navigation().handleTimeNavigationModifierChange(modifiers); },
    });
}

// Comma and period: one frame, held slow playback; for video only.
PlayerKeyBinding frameStep(std::string name, std::string traceName, std::uint16_t keyCode,
    KeyboardNavigationDirection direction)
{
    // No modifiers are listed as supported, and the closures ignore those they are handed.
    return PlayerKeyBinding({
        .name = std::move(name),
        .traceName = std::move(traceName),
        .keyCode = keyCode,
        .group = PlayerKeyGroup::position,
        .holdProfile = PlayerKeyBindings::standardHold(),
        .keyDown =
            [=](Host& player, Modifiers) {
                // Tested before anything is ended: without video the press returns false and a
                // running arrow navigation goes on.
                if (!player.playbackState().hasVideo())
                    return false;
                // The counterpart of the arrows' press: arrow and frame navigation exclude each
                // other, and the later press ends the earlier one, whichever key began it.
                player.navigation().endKeyboardTimeNavigation(std::nullopt);
                player.navigation().beginKeyboardFrameNavigation(direction, keyCode);
                return true;
            },
        .keyUp = [=](Host& player, Modifiers) { player.navigation().endKeyboardFrameHold(keyCode); },
        .reactivate =
            [=](Host& player, Modifiers) { player.navigation().reactivateKeyboardFrameNavigation(direction, keyCode); },
    });
}

// The digits: n tenths of the media, 0 its beginning.
PlayerKeyBinding percentage(std::string name, std::uint16_t keyCode, int number)
{
    // There is no keyUp or reactivate, because the jump is complete at the press and leaves
    // nothing to end or resume.
    return PlayerKeyBinding({
        .name = std::move(name),
        .traceName = std::to_string(number),
        .keyCode = keyCode,
        .group = PlayerKeyGroup::position,
        .holdPresentation = PlayerKeyBinding::HoldPresentation::seekIndicator,
        .activation = PlayerKeyBinding::Activation::selection,
        .keyDown =
            [=](Host& player, Modifiers) {
                // Written as a negation so that a NaN duration is turned away together with zero
                // and negative ones.
                if (!(player.playbackState().duration > 0))
                    return false;
                // The seek cancels the arrows' motion itself but neither clears the active arrow
                // nor closes its history entry. This call does both, so it must come before the
                // seek.
                player.navigation().endKeyboardTimeNavigation(std::nullopt);
                player.navigation().endKeyboardFrameHold(std::nullopt);
                player.navigation().performKeyboardPercentageSeek(number);
                return true;
            },
    });
}

// Keys that act once, with or without media, and are never re-activated.
PlayerKeyBinding oneShot(std::string name, std::optional<std::string> traceName, std::uint16_t keyCode,
    std::optional<PlayerKeyGroup> group, std::function<void(Host&)> action)
{
    // The group is optional. For a key without one the adapter answers a held-back release as not
    // consumed.
    return PlayerKeyBinding({
        .name = std::move(name),
        .traceName = std::move(traceName),
        .keyCode = keyCode,
        .group = group,
        .keyDown =
            [action = std::move(action)](Host& player, Modifiers) {
                // The action has no result, so the press returns true even where nothing happened,
                // as for End without media, where seek() returns early.
                action(player);
                return true;
            },
    });
}

void selectAdjacentSpeed(Host& player, bool forward)
{
    // The navigation is both the source asked for the neighbouring speed and the one the choice is
    // made through. With no neighbour the speed stays as it is.
    PlayerNavigationCoordinating& navigation = player.navigation();
    if (const auto speed = PlaybackOperations::adjacentPreferredNormalPlaybackSpeed(navigation, forward))
        PlaybackOperations::selectPreferredNormalPlaybackSpeed(*speed, navigation);
}

// J and L: a step along the tracking ladder, repeated while held.
PlayerKeyBinding repeatingTracking(std::string name, std::uint16_t keyCode, int direction)
{
    // One closure serves the press and each repeat, so both take the same step. The media test
    // runs again on every tick and stops stepping once the media is gone.
    const PlayerKeyBinding::Press step = [=](Host& player, Modifiers) {
        if (!mediaIsLoaded(player))
            return false;
        // Only the sign counts: -1 goes slower or backward, +1 faster or forward.
        if (direction < 0)
            PlaybackOperations::trackSlowerOrBackward(player.navigation());
        else
            PlaybackOperations::trackFasterOrForward(player.navigation());
        return true;
    };
    // The release names no key, unlike that of the arrows: trackingKeyDeactivated() is the same
    // for both directions.
    return PlayerKeyBinding({
        .name = std::move(name),
        .traceName = direction < 0 ? "J" : "L",
        .keyCode = keyCode,
        .group = PlayerKeyGroup::trackingSpeed,
        .holdProfile = PlayerKeyBindings::trackingHold(),
        .activation = PlayerKeyBinding::Activation::selection,
        .keyDown = step,
        .continuousEachTick = step,
        .keyUp = [](Host& player, Modifiers) { player.navigation().trackingKeyDeactivated(); },
    });
}

// Down and Up. Active again, the key moves on continuously at once instead
// of repeating its first step.
PlayerKeyBinding volume(std::string name, std::uint16_t keyCode, double direction)
{
    // Shift and Option are handed to the host as they come, at the press and on each later change;
    // nothing here interprets them.
    return PlayerKeyBinding({
        .name = std::move(name),
        .keyCode = keyCode,
        .group = PlayerKeyGroup::volume,
        .supportedModifiers = Modifiers::shift | Modifiers::option,
        .holdProfile = PlayerKeyBindings::standardHold(),
        .keyDown =
            [=](Host& player, Modifiers modifiers) {
                if (!mediaIsLoaded(player))
                    return false;
                // The key code goes along so that the release can name the adjustment it ends.
                player.beginKeyboardVolumeAdjustment(keyCode, direction, modifiers);
                return true;
            },
        .keyUp = [=](Host& player, Modifiers) { player.endKeyboardVolumeAdjustment(keyCode); },
        .reactivate =
            [=](Host& player, Modifiers modifiers) {
                // The order matters: the first call says which key and direction are adjusting,
                // and the second, which takes no arguments, turns that adjustment continuous.
                player.beginKeyboardVolumeAdjustment(keyCode, direction, modifiers);
                player.beginContinuousKeyboardVolumeAdjustment();
            },
        .modifiersChanged = [](Host& player, Modifiers modifiers) { player.keyboardVolumeModifiersChanged(modifiers); },
    });
}

// Shares the volume keys' group. A press toggles once; what lasts until the release is only the
// mute key's hold.
PlayerKeyBinding mute(std::uint16_t keyCode)
{
    return PlayerKeyBinding({
        .name = "Mute",
        .keyCode = keyCode,
        .group = PlayerKeyGroup::volume,
        .keyDown =
            [](Host& player, Modifiers) {
                if (!mediaIsLoaded(player))
                    return false;
                // A volume key may still be adjusting when this one is pressed. Its adjustment
                // ends first, so that it does not go on changing the volume across the toggle.
                player.endActiveKeyboardVolumeAdjustment();
                player.toggleMute();
                player.beginMuteKeyHold();
                return true;
            },
        .keyUp = [](Host& player, Modifiers) { player.endMuteKeyHold(); },
    });
}

// T, Y and U: the next track of a kind, with Shift the previous one.
PlayerKeyBinding shiftedPair(std::string name, std::uint16_t keyCode, void (Host::*select)(bool forward))
{
    // The host's method is passed as a member pointer and called with true for the next track, or
    // false when Shift is down. Nothing tests for media here, and the press returns true whatever
    // the host finds.
    return PlayerKeyBinding({
        .name = std::move(name),
        .keyCode = keyCode,
        .supportedModifiers = Modifiers::shift,
        .activation = PlayerKeyBinding::Activation::selection,
        .keyDown =
            [=](Host& player, Modifiers modifiers) {
                (player.*select)(!contains(modifiers, Modifiers::shift));
                return true;
            },
    });
}

// No two entries share a key code, so the first match in binding() is the only one; a second entry
// with a used code would never be found. Names do repeat, as "Play/Pause" does, and cannot
// identify an entry.
std::vector<PlayerKeyBinding> makeTable()
{
    std::vector<PlayerKeyBinding> table;
    // The number of entries pushed below, so the vector is allocated once. A wrong count would
    // cost only an allocation or some room.
    table.reserve(33);
    table.push_back(timeSeek("Seek Backward", "Left", 123, backward));
    table.push_back(timeSeek("Seek Forward", "Right", 124, forward));
    table.push_back(frameStep("Previous Frame", ",", 43, backward));
    table.push_back(frameStep("Next Frame", ".", 47, forward));
    // The digit keys' codes, 1 to 9, then 0.
    constexpr std::uint16_t digitCodes[] = { 18, 19, 20, 21, 23, 22, 26, 28, 25 };
    // The codes do not rise with the digits: 5 is digitCodes[4], which is 23, and 6 is 22. Each
    // name is ten times the number, so 5 becomes "50%".
    for (int number = 1; number <= 9; ++number)
        table.push_back(percentage(std::to_string(number * 10) + "%", digitCodes[number - 1], number));
    // Kept out of the loop, where 0 would be named "0%" and read index -1.
    table.push_back(percentage("Beginning", 29, 0));
    table.push_back(oneShot("Beginning", "Home", 115, std::nullopt,
        [](Host& player) { player.navigation().seek(0, true, std::nullopt); }));
    // The duration is read at the press, not when the table is made, so End follows the media then
    // loaded. Like Home, it records history.
    table.push_back(oneShot("End", "End", 119, std::nullopt,
        [](Host& player) { player.navigation().seek(player.playbackState().duration, true, std::nullopt); }));
    // Captures nothing, so Space and K each take a copy and behave alike.
    const auto togglePlayPause = [](Host& player) { PlaybackOperations::togglePlayPause(player.navigation()); };
    table.push_back(oneShot("Play/Pause", "Space", 49, PlayerKeyGroup::playback, togglePlayPause));
    table.push_back(oneShot("Play/Pause", "K", 40, PlayerKeyGroup::playback, togglePlayPause));
    table.push_back(oneShot("Previous Playback Speed", std::nullopt, 27, PlayerKeyGroup::playbackSpeed,
        [](Host& player) { selectAdjacentSpeed(player, false); }));
    table.push_back(oneShot("Next Playback Speed", std::nullopt, 24, PlayerKeyGroup::playbackSpeed,
        [](Host& player) { selectAdjacentSpeed(player, true); }));
    table.push_back(repeatingTracking("Track Slower or Backward", 38, -1));
    table.push_back(repeatingTracking("Track Faster or Forward", 37, +1));
    table.push_back(volume("Volume Down", 125, -1.0));
    table.push_back(volume("Volume Up", 126, +1.0));
    table.push_back(mute(46));
    table.push_back(oneShot("Full Screen", std::nullopt, 3, std::nullopt,
        [](Host& player) { player.toggleFullScreen(); }));
    table.push_back(
        oneShot("Projection", std::nullopt, 5, std::nullopt, [](Host& player) { player.toggleProjection(); }));
    table.push_back(oneShot("Controls", std::nullopt, 8, std::nullopt, [](Host& player) { player.toggleControls(); }));
    table.push_back(oneShot("Actual Size and Center", std::nullopt, 6, std::nullopt,
        [](Host& player) { player.resizeToActualSizeAndCenter(); }));
    table.push_back(
        oneShot("Subtitles", std::nullopt, 1, std::nullopt, [](Host& player) { player.toggleSubtitles(); }));
    table.push_back(shiftedPair("Audio Track", 17, &Host::selectAdjacentAudioTrack));
    table.push_back(shiftedPair("Video Track", 16, &Host::selectAdjacentVideoTrack));
    table.push_back(shiftedPair("Subtitle Track", 32, &Host::selectAdjacentSubtitleTrack));
    return table;
}

} // namespace

const PlayerKeyHoldProfile& PlayerKeyBindings::standardHold()
{
    // The empty second value means no repeats from the router: these keys' continuous motion is
    // run by the navigation or the host.
    static const PlayerKeyHoldProfile hold { AppPolicy::Playback::KeyboardNavigation::holdThreshold(), std::nullopt };
    return hold;
}

const PlayerKeyHoldProfile& PlayerKeyBindings::trackingHold()
{
    // Here both values are set: the wait after the first step, then the rate of the steps that
    // follow.
    static const PlayerKeyHoldProfile hold { AppPolicy::Playback::Tracking::initialStepDuration(),
        AppPolicy::Playback::Tracking::continuousStepsPerSecond() };
    return hold;
}

const std::vector<PlayerKeyBinding>& PlayerKeyBindings::all()
{
    static const std::vector<PlayerKeyBinding> table = makeTable();
    return table;
}

// The pointer leads into the constant static table, so it stays valid and callers may keep it.
const PlayerKeyBinding* PlayerKeyBindings::binding(std::uint16_t keyCode)
{
    const auto& table = all();
    const auto found = std::ranges::find(table, keyCode, &PlayerKeyBinding::keyCode);
    return found == table.end() ? nullptr : &*found;
}

std::optional<double> PlayerKeyBindings::holdThreshold(std::uint16_t keyCode)
{
    // None has two causes. Space, 49, has an entry but no hold profile; a code such as 999 has no
    // entry at all. J, 38, gives the tracking threshold.
    const PlayerKeyBinding* found = binding(keyCode);
    if (!found || !found->holdProfile)
        return std::nullopt;
    return found->holdProfile->threshold;
}

} // namespace orvan
