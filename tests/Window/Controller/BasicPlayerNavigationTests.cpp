// The window's keys through the key router to the stand-in navigation,
// against a playback that records what it is told: which playback calls
// each key, tap or hold makes.
#include "FakeKeyPlayer.hpp"
#include "ManualScheduler.hpp"
#include "Window/Controller/StandIns/StandInNavigationCoordinator.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orvan {
namespace {

using test::CallLog;
using test::FakeKeyPlayer;
using test::ManualScheduler;
using namespace test::keys;

struct Step {
    enum class Kind { press,
        release,
        wait };
    Kind kind;
    std::uint16_t key = 0;
    KeyModifierFlags modifiers = KeyModifierFlags::none;
    double seconds = 0;
};

Step press(std::uint16_t key, KeyModifierFlags modifiers = KeyModifierFlags::none)
{
    return { Step::Kind::press, key, modifiers };
}
Step release(std::uint16_t key) { return { Step::Kind::release, key }; }
Step wait(double seconds) { return { Step::Kind::wait, 0, KeyModifierFlags::none, seconds }; }
std::vector<Step> tap(std::uint16_t key, KeyModifierFlags modifiers = KeyModifierFlags::none)
{
    return { press(key, modifiers), release(key) };
}

enum class Media { video,
    audio,
    none };

class Keys {
public:
    explicit Keys(Media media, UserFacingPlaybackState state = UserFacingPlaybackState::paused)
    {
        // Ten minutes: a standard jump of 5 s, a long one of 30 s.
        if (media != Media::none) {
            playback->values.state.url = "/media/clip.mp4";
            playback->values.state.mediaKind = media == Media::video ? MediaKind::video : MediaKind::audio;
            playback->values.state.duration = 600;
            playback->values.state.position = 100;
        }
        playback->values.userFacingPlaybackState = state;
        playback->values.state.isPaused = state == UserFacingPlaybackState::paused;
    }

    // Runs the steps, then (settles) lets a second pass for whatever a
    // release left moving; the presses' answers, in order.
    std::vector<bool> run(const std::vector<Step>& steps, bool settles = true)
    {
        std::vector<bool> handled;
        for (const auto& step : steps) {
            switch (step.kind) {
            case Step::Kind::press:
                handled.push_back(router().keyDown({ step.key, step.modifiers, false }, player));
                break;
            case Step::Kind::release:
                router().keyUp({ step.key, KeyModifierFlags::none, false }, player);
                break;
            case Step::Kind::wait:
                scheduler.advance(step.seconds);
                break;
            }
        }
        if (settles)
            scheduler.advance(1);
        return handled;
    }

    PlayerKeyBindingRouter& router() { return navigation.keyBindingRouter(); }
    // The playback's calls, without the window's seek indicator holds.
    CallLog calls() const
    {
        CallLog calls;
        for (const auto& call : player.calls()) {
            if (!call.ends_with("KeyboardSeekIndicatorHold()"))
                calls.push_back(call);
        }
        return calls;
    }

    ManualScheduler scheduler;
    FakeKeyPlayer player { scheduler, &navigation };
    std::shared_ptr<test::FakePlaybackControlling>& playback = player.playback;
    StandInNavigationCoordinator navigation { player.playback, scheduler };
};

const std::vector<std::string> scrubTo(const std::string& target, const std::string& purpose)
{
    return {
        "setScrubbing(true)",
        "beginScrubPositionSession()",
        "pauseEngineForScrubbing()",
        "replaceScrubPositionTarget(" + target + ", evenIfDisplayed: false, presentationDirection: nil)",
        "setScrubbing(false)",
        "finishCommittedScrubPosition(at: " + target + ", purpose: " + purpose + ")",
    };
}

TEST(BasicPlayerNavigation, EachKeyDrivesThePlaybackAsTheKeyTableSays)
{
    using enum UserFacingPlaybackState;
    const struct {
        const char* name;
        Media media;
        UserFacingPlaybackState state;
        std::vector<Step> steps;
        CallLog calls;
    } cases[] = {
        { "Space plays when paused", Media::video, paused, tap(space),
            { "selectUserFacingPlaybackState(playing)", "setPausedInternally(false)" } },
        { "K pauses when playing", Media::video, playing, tap(k),
            { "selectUserFacingPlaybackState(paused)", "setPausedInternally(true)" } },
        { "period steps one frame forward", Media::video, paused, tap(period),
            { "stepFrame(forward, traceSource: ordinaryPause)" } },
        { "comma steps one frame back", Media::video, paused, tap(comma),
            { "stepFrame(backward, traceSource: ordinaryPause)" } },
        { "comma held past its threshold plays backward at a quarter speed until released", Media::video, paused,
            { press(comma), wait(0.5), release(comma) },
            { "stepFrame(backward, traceSource: ordinaryPause)", "setTrackingRate(-0.25)",
                "endTracking(at: 100, resumePlayback: false)" } },
        { "period then comma while held turns the hold around without a second step", Media::video, paused,
            { press(period), press(comma), wait(0.5), release(comma),
                release(period) },
            { "stepFrame(forward, traceSource: ordinaryPause)", "setTrackingRate(-0.25)",
                // Released, comma hands back to the period still held.
                "setTrackingRate(0.25)", "endTracking(at: 100, resumePlayback: false)" } },
        { "Right jumps one standard step", Media::video, paused, tap(right),
            { "beginKeyboardNavigation(forward, allowsAudio: false)", "previewKeyboardNavigation(to: 105, forward)",
                "endKeyboardNavigation(at: 105, resumePlayback: false, singlePress)" } },
        { "Shift-Left jumps one long step back", Media::video, playing, tap(left, KeyModifierFlags::shift),
            { "beginKeyboardNavigation(backward, allowsAudio: true)", "previewKeyboardNavigation(to: 70, backward)",
                "endKeyboardNavigation(at: 70, resumePlayback: true, singlePress)" } },
        { "Home goes to the beginning", Media::video, paused, tap(home), scrubTo("0", "position") },
        { "End goes to the end", Media::video, paused, tap(end), scrubTo("600", "position") },
        { "5 goes to half the duration", Media::video, paused, tap(digit5), scrubTo("300", "percentage(5)") },
        { "0 goes to the beginning", Media::video, paused, tap(digit0), scrubTo("0", "percentage(0)") },
        { "L tapped while paused tracks forward at the first tracking speed", Media::video, paused,
            tap(l), { "setTrackingRate(0.25)" } },
        // Pressed, and again at 0.25 s and 0.375 s.
        { "J held steps on along the ladder 8 times a second after 0.2 s", Media::video, paused,
            { press(j), wait(0.4), release(j) },
            { "setTrackingRate(-0.25)", "setTrackingRate(-0.5)", "setTrackingRate(-1)" } },
        { "L held from tracking backward passes through the pause and plays on forward", Media::video, paused,
            { press(j), release(j), press(l), wait(0.3), release(l) },
            { "setTrackingRate(-0.25)", "endTracking(at: 100, resumePlayback: false)", "setTrackingRate(0.25)" } },
        { "audio: the frame keys do nothing", Media::audio, paused,
            { press(period), release(period), press(comma), release(comma) }, {} },
        { "no media: nothing reaches the playback", Media::none, paused,
            { press(right), release(right), press(digit5), release(digit5),
                press(space), release(space), press(j), release(j),
                press(home), release(home) },
            {} },
    };
    for (const auto& each : cases) {
        Keys keys(each.media, each.state);
        keys.run(each.steps);
        EXPECT_EQ(keys.calls(), each.calls) << each.name;
    }
}

// Without media the position keys that need a duration or a video, and the
// tracking keys, are not the navigation's: the window passes them on.
TEST(BasicPlayerNavigation, KeysThatCannotActAreNotTaken)
{
    Keys none(Media::none);
    EXPECT_EQ(none.run({ press(left), press(digit5), press(period), press(j),
                  press(space), press(home), press(q) }),
        (std::vector<bool> { true, false, false, false, true, true, false }));
    Keys audio(Media::audio);
    EXPECT_EQ(audio.run({ press(comma), press(digit5) }), (std::vector<bool> { false, true }));
}

TEST(BasicPlayerNavigation, AHeldArrowNavigatesContinuouslyAndEndsWhereItIsReleased)
{
    Keys keys(Media::video);
    keys.run({ press(right), wait(1.2), release(right) });
    const CallLog& calls = keys.calls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls.front(), "beginKeyboardNavigation(forward, allowsAudio: false)");
    EXPECT_EQ(calls[1], "previewKeyboardNavigation(to: 105, forward)");
    // After the first step, 10 steps a second for one second: 105 + 50.
    EXPECT_EQ(calls.back(), "endKeyboardNavigation(at: 155, resumePlayback: false, continuousHold)");
    EXPECT_GT(calls.size(), 4u) << "the hold previews the moving target";
}

// The navigation calls that start and end arrow navigations, without the
// previews in between.
CallLog navigationEnds(const CallLog& calls)
{
    CallLog ends;
    for (const auto& call : calls) {
        if (call.starts_with("beginKeyboardNavigation") || call.starts_with("endKeyboardNavigation"))
            ends.push_back(call);
    }
    return ends;
}

// Shift during a hold switches to the long step at once: 10 long steps a
// second from where the motion is.
TEST(BasicPlayerNavigation, ShiftDuringAHeldArrowSwitchesToTheLongStep)
{
    Keys keys(Media::video);
    keys.run({ press(right), wait(0.3) }, false);
    keys.router().modifiersChanged(KeyModifierFlags::shift, keys.player);
    keys.run({ wait(0.1), release(right) });
    // 105 after the first step, 5 more in 0.1 s, then 30 in 0.1 s.
    EXPECT_EQ(navigationEnds(keys.calls()),
        (CallLog { "beginKeyboardNavigation(forward, allowsAudio: false)",
            "endKeyboardNavigation(at: 140, resumePlayback: false, continuousHold)" }));
}

// A digit pressed while an arrow is held ends the arrow's navigation; when
// the digit is released the arrow, held all along, navigates on at once
// without a jump of its own.
TEST(BasicPlayerNavigation, AnArrowHeldUnderANewerKeyTakesOverWhenThatKeyIsReleased)
{
    Keys keys(Media::video);
    keys.run({ press(right), wait(0.1), press(digit5), release(digit5), wait(0.2),
        release(right) });
    EXPECT_EQ(navigationEnds(keys.calls()),
        (CallLog { "beginKeyboardNavigation(forward, allowsAudio: false)",
            "endKeyboardNavigation(at: 105, resumePlayback: false, singlePress)",
            "beginKeyboardNavigation(forward, allowsAudio: false)",
            "endKeyboardNavigation(at: 110, resumePlayback: false, continuousHold)" }));
}

// The system's repeats of a held key, and the key's second press while it
// is held, do nothing of their own.
TEST(BasicPlayerNavigation, SystemRepeatsOfAHeldKeyAreSwallowed)
{
    Keys keys(Media::video);
    const PlatformKeyEvent tap { period, KeyModifierFlags::none, false };
    const PlatformKeyEvent repeat { period, KeyModifierFlags::none, true };
    EXPECT_TRUE(keys.router().keyDown(tap, keys.player));
    EXPECT_TRUE(keys.router().keyDown(repeat, keys.player));
    EXPECT_TRUE(keys.router().keyDown(tap, keys.player));
    EXPECT_TRUE(keys.router().keyUp(tap, keys.player));
    EXPECT_FALSE(keys.router().keyUp(tap, keys.player)) << "not held any more";
    EXPECT_EQ(keys.calls(), (CallLog { "stepFrame(forward, traceSource: ordinaryPause)" }));
}

// A digit remembers where its seek settled and goes back there.
TEST(BasicPlayerNavigation, ADigitReturnsToWhereItsSeekSettled)
{
    Keys keys(Media::video);
    keys.run(tap(digit5));
    keys.navigation.committedScrubSettled({ CommittedScrubPurpose::percentage(5), 298.48 });
    keys.player.clearCalls();
    keys.run(tap(digit5));
    EXPECT_EQ(keys.calls(), scrubTo("298.48", "percentage(5)"));
}

// Losing the keyboard releases what is held: a frame hold ends its slow
// playback and the tracking keys stop repeating.
TEST(BasicPlayerNavigation, CancellingHeldKeysReleasesThem)
{
    Keys keys(Media::video);
    keys.run({ press(period), wait(0.5) }, false);
    keys.router().cancelAll(keys.player);
    EXPECT_FALSE(keys.navigation.isFrameNavigationHeld());
    EXPECT_EQ(keys.calls().back(), "endTracking(at: 100, resumePlayback: false)");
}

} // namespace
} // namespace orvan
