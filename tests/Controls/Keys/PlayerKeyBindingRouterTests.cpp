// The router over the real key table, on a player that records what the
// keys' closures ask of it and a manual scheduler for the repeat timers:
// which key of a group is in charge, what each key receives and when.
#include "Controls/Keys/PlayerKeyBindingRouter.hpp"
#include "FakeKeyPlayer.hpp"
#include "ManualScheduler.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orvan {
namespace {

using test::CallLog;
using test::FakeKeyPlayer;
using test::ManualScheduler;
using Modifier = KeyModifierFlags;

using namespace test::keys;

class Router : public ::testing::Test {
protected:
    Router() { loadMedia(); }

    void loadMedia()
    {
        auto& state = player.playback->values.state;
        state.url = "/media/clip.mp4";
        state.mediaKind = MediaKind::video;
        state.duration = 600;
        state.position = 100;
    }

    bool press(std::uint16_t key, KeyModifierFlags modifiers = Modifier::none, bool isARepeat = false)
    {
        return router().keyDown({ key, modifiers, isARepeat }, player);
    }
    bool release(std::uint16_t key, KeyModifierFlags modifiers = Modifier::none)
    {
        return router().keyUp({ key, modifiers, false }, player);
    }
    PlayerKeyBindingRouter& router() { return player.router(); }
    // What the keys asked since the last look.
    CallLog since()
    {
        CallLog calls = player.calls();
        player.clearCalls();
        return calls;
    }

    ManualScheduler scheduler;
    FakeKeyPlayer player { scheduler };
};

// The newer key of a group is in charge; released, it hands back to the
// older one, whose re-activation comes before its own key-up.
TEST_F(Router, TheLastKeyHeldInAGroupIsInCharge)
{
    EXPECT_TRUE(press(left, Modifier::shift));
    since();
    EXPECT_TRUE(press(right));
    EXPECT_EQ(since(),
        (CallLog { "navigation.endKeyboardFrameHold(nil)",
            "navigation.beginKeyboardTimeNavigation(forward, 124, [], 0.2)" }))
        << "Left gets nothing";
    EXPECT_TRUE(release(right));
    EXPECT_EQ(since(),
        (CallLog { "navigation.reactivateKeyboardTimeNavigation(backward, 123, [shift])",
            "navigation.endKeyboardTimeNavigation(124)" }));
    EXPECT_TRUE(release(left));
    EXPECT_EQ(since(), (CallLog { "navigation.endKeyboardTimeNavigation(123)" }));
    EXPECT_FALSE(router().hasHeldKey(PlayerKeyGroup::position));
}

// Released below a newer key, the older key only lets go: its key-up gets
// the modifiers of its own release; nothing is re-activated.
TEST_F(Router, AKeyReleasedBelowTheActiveOneOnlyLetsGo)
{
    press(left);
    press(right);
    since();
    EXPECT_TRUE(release(left, Modifier::shift | Modifier::option));
    EXPECT_EQ(since(), (CallLog { "navigation.endKeyboardTimeNavigation(123)" }));
    release(right);
    EXPECT_EQ(since(), (CallLog { "navigation.endKeyboardTimeNavigation(124)" }));
}

// J repeats on the router's timer: at once, then 0.25 s after the press and
// every 0.125 s while it is in charge; L pressed over it stops J's repeats
// and starts its own.
TEST_F(Router, ATrackingKeyRepeatsEightTimesASecondAfterItsThreshold)
{
    const auto trackingSteps = [&] {
        int steps = 0;
        for (const auto& call : since())
            steps += call.starts_with("applyTrackingSelection") ? 1 : 0;
        return steps;
    };
    std::vector<double> jSteps;
    const double pressedAt = scheduler.now();
    ASSERT_TRUE(press(j));
    EXPECT_EQ(trackingSteps(), 1);
    for (int tick = 1; tick <= 8; ++tick) {
        scheduler.advance(0.0625);
        if (trackingSteps() > 0)
            jSteps.push_back(scheduler.now() - pressedAt);
    }
    EXPECT_EQ(jSteps, (std::vector<double> { 0.25, 0.375, 0.5 }));
    press(l);
    EXPECT_EQ(trackingSteps(), 1) << "L's own press";
    scheduler.advance(0.2);
    EXPECT_EQ(trackingSteps(), 0) << "neither J's timer nor L's before L's threshold";
    scheduler.advance(0.05);
    EXPECT_EQ(trackingSteps(), 1) << "L at 0.25 s after its press";
    // J, held all along, steps again as it takes over, then repeats at once.
    release(l);
    const CallLog handover = since();
    ASSERT_FALSE(handover.empty());
    EXPECT_TRUE(handover.front().starts_with("prepareForPlaybackOperation") || handover.front().starts_with("apply"))
        << handover.front();
    EXPECT_EQ(handover.back(), "navigation.trackingKeyDeactivated()");
    scheduler.advance(0.125);
    EXPECT_EQ(trackingSteps(), 1) << "J's first repeat after its re-activation";
    release(j);
    scheduler.advance(1);
    EXPECT_EQ(since(), (CallLog { "navigation.trackingKeyDeactivated()" }));
}

// A key whose press is not handled is not held: no seek indicator hold,
// its release not consumed; over a held key of its group, it hands back to
// that key at once.
TEST_F(Router, AnUnhandledPressLeavesNoTrace)
{
    player.playback->values.state = {};
    EXPECT_FALSE(press(digit5));
    EXPECT_FALSE(router().hasHeldKey(PlayerKeyGroup::position));
    EXPECT_FALSE(release(digit5));
    EXPECT_EQ(since(), CallLog {}) << "no indicator hold";

    press(left);
    since();
    EXPECT_FALSE(press(digit5));
    EXPECT_EQ(since(), (CallLog { "navigation.reactivateKeyboardTimeNavigation(backward, 123, [])" }));
    EXPECT_TRUE(router().hasHeldKey(PlayerKeyGroup::position));
}

// A digit over a held arrow: the arrow is deactivated without a key-up, the
// seek indicator is held while the digit is down, and the arrow takes over
// again when the digit goes.
TEST_F(Router, ADigitOverAHeldArrow)
{
    press(left);
    since();
    EXPECT_TRUE(press(digit5));
    EXPECT_EQ(since(),
        (CallLog { "navigation.endKeyboardTimeNavigation(nil)", "navigation.endKeyboardFrameHold(nil)",
            "navigation.performKeyboardPercentageSeek(5)", "beginKeyboardSeekIndicatorHold()" }));
    EXPECT_TRUE(release(digit5));
    EXPECT_EQ(since(),
        (CallLog { "navigation.reactivateKeyboardTimeNavigation(backward, 123, [])",
            "endKeyboardSeekIndicatorHold()" }));
}

// Modifier changes reach the active key, cut down to what it supports.
TEST_F(Router, ModifiersReachTheActiveKeyAsItSupportsThem)
{
    press(down);
    press(left);
    since();
    router().modifiersChanged(Modifier::shift, player);
    EXPECT_EQ(since(),
        (CallLog { "navigation.handleTimeNavigationModifierChange([shift])", "volume.modifiersChanged([shift])" }));
    router().modifiersChanged(Modifier::shift | Modifier::control, player);
    for (const auto& call : since())
        EXPECT_EQ(call.find("control"), std::string::npos) << call;
    // A key held below a newer one sees the change when it is active again.
    press(right);
    router().modifiersChanged(Modifier::none, player);
    router().modifiersChanged(Modifier::shift, player);
    since();
    release(right);
    EXPECT_EQ(since().front(), "navigation.reactivateKeyboardTimeNavigation(backward, 123, [shift])");
}

// Losing the focus releases every held key, active or not: one key-up each
// with no modifiers; no timer is left.
TEST_F(Router, CancelAllReleasesEveryHeldKeyOnce)
{
    press(up, Modifier::shift);
    press(m);
    press(j);
    since();
    router().cancelAll(player);
    CallLog calls = since();
    std::ranges::sort(calls);
    EXPECT_EQ(calls,
        (CallLog { "navigation.trackingKeyDeactivated()", "volume.endKeyboardAdjustment(126)",
            "volume.endMuteKeyHold()" }));
    for (const auto group : { PlayerKeyGroup::volume, PlayerKeyGroup::trackingSpeed })
        EXPECT_FALSE(router().hasHeldKey(group));
    scheduler.advance(2);
    EXPECT_EQ(since(), CallLog {}) << "no repeats after";
    router().cancelAll(player);
    EXPECT_EQ(since(), CallLog {});
}

// A press of a key held already (its release was lost) and the system's
// repeats run nothing, but the lost release's press updates the modifiers.
TEST_F(Router, APressOfAHeldKeyRunsNothing)
{
    press(left);
    since();
    EXPECT_TRUE(press(left, Modifier::none, true));
    EXPECT_TRUE(press(left, Modifier::shift));
    EXPECT_EQ(since(), CallLog {});
    press(right);
    since();
    release(right);
    EXPECT_EQ(since().front(), "navigation.reactivateKeyboardTimeNavigation(backward, 123, [shift])");
}

// Keys the table does not have, and releases of keys never pressed, pass on.
TEST_F(Router, BadInputPassesOn)
{
    EXPECT_FALSE(press(q));
    EXPECT_FALSE(release(q));
    EXPECT_FALSE(release(left)) << "never pressed";
    EXPECT_FALSE(release(5)) << "G is never held";
    EXPECT_EQ(since(), CallLog {});
    for (const auto group : { PlayerKeyGroup::position, PlayerKeyGroup::volume })
        EXPECT_FALSE(router().hasHeldKey(group));
}

} // namespace
} // namespace orvan
