// The basic window's keys against a playback that records what it is told:
// which playback calls each key, tap or hold makes.
#include "FakePlaybackControlling.hpp"
#include "ManualScheduler.hpp"
#include "Window/Controller/StandIns/BasicPlayerNavigation.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orvan {
namespace {

using test::CallLog;
using test::FakePlaybackControlling;
using test::ManualScheduler;

struct Step {
    enum class Kind { press,
        release,
        wait };
    Kind kind;
    int key = 0;
    Qt::KeyboardModifiers modifiers {};
    double seconds = 0;
};

Step press(int key, Qt::KeyboardModifiers modifiers = {}) { return { Step::Kind::press, key, modifiers }; }
Step release(int key) { return { Step::Kind::release, key }; }
Step wait(double seconds) { return { Step::Kind::wait, 0, {}, seconds }; }
std::vector<Step> tap(int key, Qt::KeyboardModifiers modifiers = {}) { return { press(key, modifiers), release(key) }; }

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
                handled.push_back(navigation.keyDown(step.key, step.modifiers, false));
                break;
            case Step::Kind::release:
                navigation.keyUp(step.key, {}, false);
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

    ManualScheduler scheduler;
    std::shared_ptr<FakePlaybackControlling> playback = std::make_shared<FakePlaybackControlling>();
    BasicPlayerNavigation navigation { playback, scheduler };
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
        { "Space plays when paused", Media::video, paused, tap(Qt::Key_Space),
            { "selectUserFacingPlaybackState(playing)", "setPausedInternally(false)" } },
        { "K pauses when playing", Media::video, playing, tap(Qt::Key_K),
            { "selectUserFacingPlaybackState(paused)", "setPausedInternally(true)" } },
        { "period steps one frame forward", Media::video, paused, tap(Qt::Key_Period),
            { "stepFrame(forward, traceSource: ordinaryPause)" } },
        { "comma steps one frame back", Media::video, paused, tap(Qt::Key_Comma),
            { "stepFrame(backward, traceSource: ordinaryPause)" } },
        { "comma held past its threshold plays backward at a quarter speed until released", Media::video, paused,
            { press(Qt::Key_Comma), wait(0.5), release(Qt::Key_Comma) },
            { "stepFrame(backward, traceSource: ordinaryPause)", "setTrackingRate(-0.25)",
                "endTracking(at: 100, resumePlayback: false)" } },
        { "period then comma while held turns the hold around without a second step", Media::video, paused,
            { press(Qt::Key_Period), press(Qt::Key_Comma), wait(0.5), release(Qt::Key_Comma),
                release(Qt::Key_Period) },
            { "stepFrame(forward, traceSource: ordinaryPause)", "setTrackingRate(-0.25)",
                // Released, comma hands back to the period still held.
                "setTrackingRate(0.25)", "endTracking(at: 100, resumePlayback: false)" } },
        { "Right jumps one standard step", Media::video, paused, tap(Qt::Key_Right),
            { "beginKeyboardNavigation(forward, allowsAudio: false)", "previewKeyboardNavigation(to: 105, forward)",
                "endKeyboardNavigation(at: 105, resumePlayback: false, singlePress)" } },
        { "Shift-Left jumps one long step back", Media::video, playing, tap(Qt::Key_Left, Qt::ShiftModifier),
            { "beginKeyboardNavigation(backward, allowsAudio: true)", "previewKeyboardNavigation(to: 70, backward)",
                "endKeyboardNavigation(at: 70, resumePlayback: true, singlePress)" } },
        { "Home goes to the beginning", Media::video, paused, tap(Qt::Key_Home), scrubTo("0", "position") },
        { "End goes to the end", Media::video, paused, tap(Qt::Key_End), scrubTo("600", "position") },
        { "5 goes to half the duration", Media::video, paused, tap(Qt::Key_5), scrubTo("300", "percentage(5)") },
        { "0 goes to the beginning", Media::video, paused, tap(Qt::Key_0), scrubTo("0", "percentage(0)") },
        { "L tapped while paused tracks forward at the first tracking speed", Media::video, paused,
            tap(Qt::Key_L), { "setTrackingRate(0.25)" } },
        // Pressed, and again at 0.25 s and 0.375 s.
        { "J held steps on along the ladder 8 times a second after 0.2 s", Media::video, paused,
            { press(Qt::Key_J), wait(0.4), release(Qt::Key_J) },
            { "setTrackingRate(-0.25)", "setTrackingRate(-0.5)", "setTrackingRate(-1)" } },
        { "L held from tracking backward passes through the pause and plays on forward", Media::video, paused,
            { press(Qt::Key_J), release(Qt::Key_J), press(Qt::Key_L), wait(0.3), release(Qt::Key_L) },
            { "setTrackingRate(-0.25)", "endTracking(at: 100, resumePlayback: false)", "setTrackingRate(0.25)" } },
        { "audio: the frame keys do nothing", Media::audio, paused,
            { press(Qt::Key_Period), release(Qt::Key_Period), press(Qt::Key_Comma), release(Qt::Key_Comma) }, {} },
        { "no media: nothing reaches the playback", Media::none, paused,
            { press(Qt::Key_Right), release(Qt::Key_Right), press(Qt::Key_5), release(Qt::Key_5),
                press(Qt::Key_Space), release(Qt::Key_Space), press(Qt::Key_J), release(Qt::Key_J),
                press(Qt::Key_Home), release(Qt::Key_Home) },
            {} },
    };
    for (const auto& each : cases) {
        Keys keys(each.media, each.state);
        keys.run(each.steps);
        EXPECT_EQ(keys.playback->calls(), each.calls) << each.name;
    }
}

// Without media the position keys that need a duration or a video, and the
// tracking keys, are not the navigation's: the window passes them on.
TEST(BasicPlayerNavigation, KeysThatCannotActAreNotTaken)
{
    Keys none(Media::none);
    EXPECT_EQ(none.run({ press(Qt::Key_Left), press(Qt::Key_5), press(Qt::Key_Period), press(Qt::Key_J),
                  press(Qt::Key_Space), press(Qt::Key_Home), press(Qt::Key_Q) }),
        (std::vector<bool> { true, false, false, false, true, true, false }));
    Keys audio(Media::audio);
    EXPECT_EQ(audio.run({ press(Qt::Key_Comma), press(Qt::Key_5) }), (std::vector<bool> { false, true }));
}

TEST(BasicPlayerNavigation, AHeldArrowNavigatesContinuouslyAndEndsWhereItIsReleased)
{
    Keys keys(Media::video);
    keys.run({ press(Qt::Key_Right), wait(1.2), release(Qt::Key_Right) });
    const CallLog& calls = keys.playback->calls();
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
    keys.run({ press(Qt::Key_Right), wait(0.3) }, false);
    keys.navigation.modifiersChanged(Qt::ShiftModifier);
    keys.run({ wait(0.1), release(Qt::Key_Right) });
    // 105 after the first step, 5 more in 0.1 s, then 30 in 0.1 s.
    EXPECT_EQ(navigationEnds(keys.playback->calls()),
        (CallLog { "beginKeyboardNavigation(forward, allowsAudio: false)",
            "endKeyboardNavigation(at: 140, resumePlayback: false, continuousHold)" }));
}

// A digit pressed while an arrow is held ends the arrow's navigation; when
// the digit is released the arrow, held all along, navigates on at once
// without a jump of its own.
TEST(BasicPlayerNavigation, AnArrowHeldUnderANewerKeyTakesOverWhenThatKeyIsReleased)
{
    Keys keys(Media::video);
    keys.run({ press(Qt::Key_Right), wait(0.1), press(Qt::Key_5), release(Qt::Key_5), wait(0.2),
        release(Qt::Key_Right) });
    EXPECT_EQ(navigationEnds(keys.playback->calls()),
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
    EXPECT_TRUE(keys.navigation.keyDown(Qt::Key_Period, {}, false));
    EXPECT_TRUE(keys.navigation.keyUp(Qt::Key_Period, {}, true));
    EXPECT_TRUE(keys.navigation.keyDown(Qt::Key_Period, {}, true));
    EXPECT_TRUE(keys.navigation.keyDown(Qt::Key_Period, {}, false));
    EXPECT_TRUE(keys.navigation.keyUp(Qt::Key_Period, {}, false));
    EXPECT_FALSE(keys.navigation.keyUp(Qt::Key_Period, {}, false)) << "not held any more";
    EXPECT_EQ(keys.playback->calls(), (CallLog { "stepFrame(forward, traceSource: ordinaryPause)" }));
}

// A digit remembers where its seek settled and goes back there.
TEST(BasicPlayerNavigation, ADigitReturnsToWhereItsSeekSettled)
{
    Keys keys(Media::video);
    keys.run(tap(Qt::Key_5));
    keys.navigation.committedScrubSettled({ CommittedScrubPurpose::percentage(5), 298.48 });
    keys.playback->clearCalls();
    keys.run(tap(Qt::Key_5));
    EXPECT_EQ(keys.playback->calls(), scrubTo("298.48", "percentage(5)"));
}

// Losing the keyboard releases what is held: a frame hold ends its slow
// playback and the tracking keys stop repeating.
TEST(BasicPlayerNavigation, CancellingHeldKeysReleasesThem)
{
    Keys keys(Media::video);
    keys.run({ press(Qt::Key_Period), wait(0.5) }, false);
    keys.navigation.cancelHeldKeys();
    EXPECT_FALSE(keys.navigation.isFrameNavigationHeld());
    EXPECT_EQ(keys.playback->calls().back(), "endTracking(at: 100, resumePlayback: false)");
}

} // namespace
} // namespace orvan
