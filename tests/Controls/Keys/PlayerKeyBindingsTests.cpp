// The key table on its own: which keys act with and without media, what
// each press reaches, the modifiers a key is given, and the table's fixed
// values.
#include "Controls/Keys/PlayerKeyBindings.hpp"
#include "FakeKeyPlayer.hpp"
#include "ManualScheduler.hpp"
#include "PolicyOverride.hpp"

#include <gtest/gtest.h>

#include <set>

namespace orvan {
namespace {

using test::CallLog;
using test::FakeKeyPlayer;
using test::ManualScheduler;

// Checks the key table by calling its entries' closures directly, with no router in between. A
// Table sets up a fake player with no media, sound alone or video, looks a key code up, cuts the
// modifiers down to what the entry supports and runs its keyDown; the tests then compare the
// answer and the calls the player logged. As the router is left out, what it adds around a press,
// such as the seek indicator's hold, does not show up in these logs. The last tests read the
// table's entries and hold profiles without pressing a key.
enum class Media { none,
    audio,
    video };

// One player per instance, in the media state asked for. The scheduler is declared before the
// player because members are built in that order and the player is handed a reference to it.
struct Table {
    explicit Table(Media media)
    {
        // Without media the playback state keeps its defaults, which is what makes keys such as
        // the digits refuse the press.
        if (media == Media::none)
            return;
        auto& state = player.playback->values.state;
        state.url = "/media/clip.mp4";
        state.mediaKind = media == Media::video ? MediaKind::video : MediaKind::audio;
        // End is expected to seek to exactly this duration, 600, so changing it changes that case
        // too.
        state.duration = 600;
        state.position = 100;
    }

    // Returns what the key's closure answers: true when it handled the press. The mask comes
    // first, so Up with Shift, Option and Control reaches the volume as [shift option].
    bool press(std::uint16_t keyCode, KeyModifierFlags modifiers = KeyModifierFlags::none)
    {
        const PlayerKeyBinding* binding = PlayerKeyBindings::binding(keyCode);
        // A fatal ASSERT cannot be used in a function that returns a value, so the failure is
        // recorded here and the null check below keeps a missing key from being dereferenced.
        EXPECT_NE(binding, nullptr) << keyCode;
        return binding && binding->keyDown(player, modifiers & binding->supportedModifiers);
    }

    ManualScheduler scheduler;
    FakeKeyPlayer player { scheduler };
};

using namespace test::keys;

TEST(PlayerKeyBindings, WhichKeysActWithoutMediaAndWithSoundAlone)
{
    // Sound alone refuses the frame keys, comma and period, but takes the digits and J; the
    // arrows, Space and Home report the press as handled even with nothing loaded.
    const struct {
        Media media;
        std::uint16_t key;
        bool handled;
    } cases[] = {
        { Media::none, left, true },
        { Media::none, right, true },
        { Media::none, space, true },
        { Media::none, home, true },
        { Media::none, f, true },
        { Media::none, t, true },
        { Media::none, digit5, false },
        { Media::none, digit0, false },
        { Media::none, comma, false },
        { Media::none, period, false },
        { Media::none, j, false },
        { Media::none, l, false },
        { Media::none, up, false },
        { Media::none, down, false },
        { Media::none, m, false },
        { Media::audio, comma, false },
        { Media::audio, period, false },
        { Media::audio, digit5, true },
        { Media::audio, j, true },
        { Media::video, period, true },
    };
    for (const auto& each : cases) {
        // A new player for each case, so no call logged by an earlier key can reach the check
        // below.
        Table table(each.media);
        EXPECT_EQ(table.press(each.key), each.handled) << each.key << " media " << static_cast<int>(each.media);
        // Refusing is not enough: a refused press must also have asked nothing of the player.
        if (!each.handled) {
            EXPECT_TRUE(table.player.calls().empty()) << each.key;
        }
    }
}

TEST(PlayerKeyBindings, EachPressReachesItsOperation)
{
    using Shift = KeyModifierFlags;
    // The logs are compared whole and in order, so an extra call fails as well. The order matters
    // where one navigation replaces another: Left ends a frame hold before it begins its time
    // navigation, and digit 5 ends both kinds before it seeks.
    const struct {
        std::uint16_t key;
        KeyModifierFlags modifiers;
        CallLog calls;
    } cases[] = {
        { left, Shift::shift,
            { "navigation.endKeyboardFrameHold(nil)",
                "navigation.beginKeyboardTimeNavigation(backward, 123, [shift], 0.2)" } },
        { period, Shift::none,
            { "navigation.endKeyboardTimeNavigation(nil)", "navigation.beginKeyboardFrameNavigation(forward, 47)" } },
        { digit5, Shift::none,
            { "navigation.endKeyboardTimeNavigation(nil)", "navigation.endKeyboardFrameHold(nil)",
                "navigation.performKeyboardPercentageSeek(5)" } },
        { home, Shift::none, { "navigation.seek(to: 0, recordsHistory: true, videoTrackID: nil)" } },
        { end, Shift::none, { "navigation.seek(to: 600, recordsHistory: true, videoTrackID: nil)" } },
        { m, Shift::none,
            { "volume.endActiveKeyboardAdjustment()", "volume.toggleMute()", "volume.beginMuteKeyHold()" } },
        { down, Shift::none, { "volume.beginKeyboardAdjustment(125, -1, [])" } },
        // Option wins over Shift in the volume's steps; Control is not the key's.
        { up, Shift::shift | Shift::option | Shift::control,
            { "volume.beginKeyboardAdjustment(126, 1, [shift option])" } },
        { t, Shift::none, { "trackSelection.selectAdjacentAudioTrack(forward: true)" } },
        { t, Shift::shift, { "trackSelection.selectAdjacentAudioTrack(forward: false)" } },
        { y, Shift::shift, { "trackSelection.selectAdjacentVideoTrack(forward: false)" } },
        { u, Shift::none, { "trackSelection.selectAdjacentSubtitleTrack(forward: true)" } },
        { f, Shift::none, { "presentation.toggleFullScreen()" } },
        { g, Shift::none, { "toggleProjection()" } },
        { c, Shift::none, { "toggleControls()" } },
        { z, Shift::none, { "resizeToActualSizeAndCenter()" } },
        { s, Shift::none, { "trackSelection.toggleSubtitles()" } },
    };
    for (const auto& each : cases) {
        Table table(Media::video);
        EXPECT_TRUE(table.press(each.key, each.modifiers)) << each.key;
        EXPECT_EQ(table.player.calls(), each.calls) << each.key;
    }
}

// Play/Pause, the speed and the tracking keys run the playback operations
// with the navigation as their source.
TEST(PlayerKeyBindings, PlaybackKeysRunThePlaybackOperations)
{
    Table table(Media::video);
    // Space picks the opposite of the current state, so paused must be set first for playing to be
    // selected.
    table.player.playback->values.userFacingPlaybackState = UserFacingPlaybackState::paused;
    table.press(space);
    // Looks for one call among those logged, whatever else the operation asks for and in whatever
    // order.
    EXPECT_NE(std::ranges::find(table.player.calls(), "selectUserFacingPlaybackState(playing)"),
        table.player.calls().end());
    table.player.clearCalls();
    // Playing at the normal speed, J steps down the ladder.
    table.player.playback->values.userFacingPlaybackState = UserFacingPlaybackState::playing;
    table.press(j);
    EXPECT_NE(std::ranges::find(table.player.calls(), "applyTrackingSelection(track(rate: 0.5))"),
        table.player.calls().end())
        << ::testing::PrintToString(table.player.calls());
    table.player.clearCalls();
    // The 0.75 expected lies between normal speed and the 0.5 J has just selected, so minus steps
    // from the normal speed and not from J's rate.
    table.press(minus);
    EXPECT_NE(std::ranges::find(table.player.calls(), "setSpeed(0.75)"), table.player.calls().end())
        << ::testing::PrintToString(table.player.calls());
}

TEST(PlayerKeyBindings, TheTableItself)
{
    const auto& all = PlayerKeyBindings::all();
    EXPECT_EQ(all.size(), 33u);
    // A set drops duplicates, so two entries sharing a code would leave it smaller than the table.
    std::set<std::uint16_t> codes;
    for (const auto& binding : all)
        codes.insert(binding.keyCode);
    EXPECT_EQ(codes.size(), all.size()) << "every key code occurs once";
    EXPECT_EQ(PlayerKeyBindings::binding(12), nullptr) << "Q";
    EXPECT_EQ(PlayerKeyBindings::holdThreshold(space), std::nullopt);
    EXPECT_EQ(PlayerKeyBindings::holdThreshold(comma), 0.2);
    // Down and minus are traced as "key-" and their code, 125 and 27, while the digit and Left
    // have names of their own.
    EXPECT_EQ(PlayerKeyBindings::binding(down)->traceName, "key-125");
    EXPECT_EQ(PlayerKeyBindings::binding(digit5)->traceName, "5");
    EXPECT_EQ(PlayerKeyBindings::binding(left)->traceName, "Left");
    EXPECT_EQ(PlayerKeyBindings::binding(minus)->traceName, "key-27");
    // The two entries titled "Beginning": the 0 key holds the seek
    // indicator in the position group, Home is never held.
    EXPECT_EQ(PlayerKeyBindings::binding(digit0)->name, "Beginning");
    EXPECT_EQ(PlayerKeyBindings::binding(digit0)->group, PlayerKeyGroup::position);
    EXPECT_EQ(PlayerKeyBindings::binding(digit0)->holdPresentation, PlayerKeyBinding::HoldPresentation::seekIndicator);
    EXPECT_EQ(PlayerKeyBindings::binding(home)->name, "Beginning");
    EXPECT_EQ(PlayerKeyBindings::binding(home)->group, std::nullopt);
}

class PlayerKeyHoldProfiles : public test::WithPolicy { };

// The hold profiles are read once: a policy reloaded later changes neither.
TEST_F(PlayerKeyHoldProfiles, AReloadedPolicyLeavesBoth)
{
    // Read before the policy changes: profiles taken at first use would otherwise pick up the new
    // values when this test runs alone. The second value is the repeats per second, none for the
    // standard hold and 8 for tracking, one each 0.125 s.
    EXPECT_EQ(PlayerKeyBindings::standardHold(), (PlayerKeyHoldProfile { 0.2, std::nullopt }));
    EXPECT_EQ(PlayerKeyBindings::trackingHold(), (PlayerKeyHoldProfile { 0.2, 8.0 }));
    changePolicy([](auto& configuration) {
        // All three new values differ from the 0.2 and 8 in the profiles, so a profile read again
        // would show.
        configuration.playback.keyboardNavigation.holdThreshold = 0.5;
        configuration.playback.tracking.initialStepDuration = 0.4;
        configuration.playback.tracking.continuousStepsPerSecond = 2;
    });
    // Without this check the test would also pass if the change had never taken effect.
    EXPECT_EQ(AppPolicy::Playback::KeyboardNavigation::holdThreshold(), 0.5) << "the policy did change";
    EXPECT_EQ(PlayerKeyBindings::standardHold(), (PlayerKeyHoldProfile { 0.2, std::nullopt }));
    EXPECT_EQ(PlayerKeyBindings::trackingHold(), (PlayerKeyHoldProfile { 0.2, 8.0 }));
    // The lookup by key keeps to the fixed profile too: 0.2 while the policy now says 0.5.
    EXPECT_EQ(PlayerKeyBindings::holdThreshold(comma), 0.2);
}

} // namespace
} // namespace orvan
