// The window's scroll gestures on the real window, strip and navigation over
// a fake playback, with time moved by hand: which axis a gesture takes, what
// its scrub asks of the playback and shows on the strip, what the volume is
// told, and when a gesture ends.
#include "Controls/GestureContinuousMotion.hpp"
#include "Controls/Gestures/PlayerGestureCoordinator.hpp"
#include "Controls/Navigation/PlayerNavigationCoordinator.hpp"
#include "ManualScheduler.hpp"
#include "Platform/Input/ScrollEvent.hpp"
#include "PolicyOverride.hpp"
#include "TraceCapture.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Views/Controls/ControlsView.hpp"
#include "WindowOnFakePlayback.hpp"

#include <QPointingDevice>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace orvan {
namespace {

using test::CallLog;
using Axis = PlayerGestureCoordinator::Axis;

// What a playback was asked to do, without the strip's backdrop fades.
CallLog operations(const test::PlaybackWithViews& playback)
{
    CallLog found;
    for (const auto& call : playback.calls()) {
        if (!call.starts_with("setControlsBackdrop"))
            found.push_back(call);
    }
    return found;
}

ScrollEvent scroll(double dx, double dy, bool ends = false, KeyModifierFlags modifiers = KeyModifierFlags::none)
{
    return { .scrollingDeltaX = dx, .scrollingDeltaY = dy, .modifiers = modifiers, .endsGesture = ends };
}

class Gestures : public test::WithPolicy, public test::WindowOnFakePlayback {
protected:
    void SetUp() override
    {
        PlayerCoordinatorFactory factory = this->factory();
        factory.navigation = PlayerNavigationCoordinator::make;
        factory.gestures = [this](PlayerWindowController& player) {
            auto made = std::make_unique<PlayerGestureCoordinator>(player, [this] { return orderedPreviews; });
            coordinator = made.get();
            return made;
        };
        makeController(std::move(factory), &scheduler);
        controller->playerWindow().setGeometry(100, 100, 960, 540);
        controller->gestures();
    }

    void TearDown() override { releaseController(); }

    // A paused video of the duration at the position, on a strip of the width.
    void load(double duration, double position, double stripWidth = 600, bool subtitlesVisible = false)
    {
        PlaybackState state = video("clip.mp4", 1280, 720);
        state.duration = duration;
        state.position = position;
        state.isPaused = true;
        state.areSubtitlesVisible = subtitlesVisible;
        publish(state);
        strip().resize(static_cast<int>(stripWidth), strip().height());
        strip().clearRequestedPositionPresentation(true);
        playback->clearCalls();
        recording.log.clear();
    }

    bool send(const ScrollEvent& event) { return gestures().handleScroll(event); }

    // Time passes as the display refreshes, and the scrub motion commits when due.
    void advance(double seconds)
    {
        for (double left = seconds; left > 1e-9; left -= 1.0 / 60) {
            scheduler.advance(std::min(left, 1.0 / 60));
            if (GestureContinuousMotion* motion = gestures().scrubMotion())
                motion->update();
        }
    }

    CallLog calls(const std::string& prefix) const
    {
        CallLog found;
        for (const auto& call : playback->calls()) {
            if (call.starts_with(prefix))
                found.push_back(call);
        }
        return found;
    }
    test::Log volumeNotes() const
    {
        test::Log found;
        for (const auto& entry : recording.log) {
            if (entry.starts_with("volume.handleGesture"))
                found.push_back(entry);
        }
        return found;
    }
    bool scrubbing() const { return playback->values.isScrubbing; }
    std::optional<double> shown() const { return strip().requestedPosition(); }

    PlayerGestureCoordinator& gestures() const { return *coordinator; }
    ControlsView& strip() const { return controller->controlsView(); }

    test::ManualScheduler scheduler;
    PlayerGestureCoordinator* coordinator = nullptr;
    bool orderedPreviews = false;
};

TEST(GestureAxis, TheFirstEventDecidesByTheDominanceRatio)
{
    const struct {
        double dx, dy;
        std::optional<Axis> axis;
    } cases[] = {
        { 0, 0, std::nullopt },
        { 3, 2.5, std::nullopt }, // a ratio of 1.2
        { 0, 0.1, Axis::vertical },
        { -7, 0, Axis::horizontal },
        { 3, 2, Axis::horizontal }, // exactly 1.5
        { 1, -1.5, Axis::vertical },
        { -4, 1, Axis::horizontal },
        { NAN, 1, std::nullopt },
    };
    for (const auto& each : cases)
        EXPECT_EQ(PlayerGestureCoordinator::axis(each.dx, each.dy, 1.5), each.axis) << each.dx << ", " << each.dy;
}

// Qt's wheel events as the gestures read them: a notch is 25 points, and the
// wheel turned away from the user (or a scroll to the left) is negative.
TEST(ScrollEventFromWheel, NotchesAndPixelsBecomePointsTurnedRound)
{
    const struct {
        QPoint pixels, angle;
        Qt::ScrollPhase phase;
        Qt::KeyboardModifiers modifiers;
        ScrollEvent expected;
    } cases[] = {
        { {}, { 0, 120 }, Qt::NoScrollPhase, Qt::NoModifier, scroll(0, -25) },
        { {}, { 0, -240 }, Qt::NoScrollPhase, Qt::ShiftModifier, scroll(0, 50, false, KeyModifierFlags::shift) },
        { {}, { -120, 0 }, Qt::NoScrollPhase, Qt::NoModifier, scroll(25, 0) },
        { {}, { 60, 0 }, Qt::NoScrollPhase, Qt::NoModifier, scroll(-12.5, 0) },
        { { 3, -4 }, { 24, -32 }, Qt::ScrollUpdate, Qt::NoModifier, scroll(-3, 4) },
        { {}, {}, Qt::ScrollEnd, Qt::NoModifier, scroll(0, 0, true) },
    };
    for (const auto& each : cases) {
        const QWheelEvent event(QPointF(10, 10), QPointF(10, 10), each.pixels, each.angle, Qt::NoButton, each.modifiers,
            each.phase, false);
        EXPECT_EQ(ScrollEvent::from(event), each.expected) << each.angle.x() << ", " << each.angle.y();
    }
}

// Without media or during a transition the scroll goes on to the views
// behind; a scroll that moves nowhere is taken and changes nothing.
TEST_F(Gestures, ScrollsWithoutMediaOrDuringATransitionPassOn)
{
    EXPECT_FALSE(send(scroll(10, 0)));
    EXPECT_FALSE(send(scroll(0, -25)));
    load(30, 10);
    recording.isTransitioning = true;
    EXPECT_FALSE(send(scroll(10, 0)));
    recording.isTransitioning = false;
    EXPECT_TRUE(send(scroll(0, 0)));
    EXPECT_TRUE(send(scroll(0, 0, true)));
    advance(1);
    EXPECT_TRUE(operations(*playback).empty());
    EXPECT_TRUE(volumeNotes().empty());
    EXPECT_EQ(gestures().activeAxis(), std::nullopt) << "nothing decided from a scroll without movement";
    EXPECT_TRUE(send(scroll(0, -25)));
    EXPECT_EQ(gestures().activeAxis(), Axis::vertical);
}

// A swipe whose first event is neither across nor up and down is ignored,
// all of it, until a quiet time after its last event or its end.
TEST_F(Gestures, AnAmbiguousFirstEventIgnoresTheWholeGesture)
{
    for (const bool endsWithLift : { false, true }) {
        load(30, 10);
        EXPECT_TRUE(send(scroll(3, 2.5)));
        EXPECT_TRUE(gestures().ignoresCurrentGesture());
        for (int index = 0; index < 5; ++index) {
            advance(0.1);
            EXPECT_TRUE(send(scroll(40, 0)));
            EXPECT_TRUE(send(scroll(0, -40)));
        }
        if (endsWithLift) {
            EXPECT_TRUE(send(scroll(0, 0, true)));
            scheduler.runDue();
        } else {
            advance(0.14);
            EXPECT_TRUE(gestures().ignoresCurrentGesture()) << "not quiet long enough yet";
            advance(0.02);
        }
        EXPECT_FALSE(gestures().ignoresCurrentGesture()) << endsWithLift;
        EXPECT_TRUE(operations(*playback).empty()) << endsWithLift;
        EXPECT_TRUE(volumeNotes().empty()) << endsWithLift;
        EXPECT_FALSE(shown()) << endsWithLift;
        // The next gesture decides afresh.
        EXPECT_TRUE(send(scroll(10, 0)));
        EXPECT_TRUE(scrubbing());
        send(scroll(0, 0, true));
        scheduler.runDue();
    }
}

// Once across, a gesture stays across, however it turns later.
TEST_F(Gestures, AFirstEventWithoutVerticalMovementLocksTheGestureAcross)
{
    load(30, 10);
    send(scroll(10, 0));
    send(scroll(1, 40));
    send(scroll(-2, -30));
    EXPECT_EQ(gestures().activeAxis(), Axis::horizontal);
    EXPECT_TRUE(volumeNotes().empty());
    EXPECT_DOUBLE_EQ(shown().value_or(-1), 10 + 9 * 0.05);
}

// Seconds per point: on media short enough, one strip width spans it all;
// beyond that the configured speed, four times with Shift.
TEST_F(Gestures, TheScrubSpeedFollowsTheDurationAndTheStripWidth)
{
    const struct {
        double duration;
        bool shift;
        double perPoint;
    } cases[] = {
        { 30, false, 0.05 },
        { 30, true, 0.2 },
        { 7200, false, 0.1 },
        { 7200, true, 0.4 },
    };
    for (const auto& each : cases) {
        load(each.duration, 20);
        ASSERT_EQ(strip().width(), 600);
        test::TraceCapture trace;
        const KeyModifierFlags modifiers = each.shift ? KeyModifierFlags::shift : KeyModifierFlags::none;
        send(scroll(10, 0, false, modifiers));
        send(scroll(15, 0, false, modifiers));
        const double target = 20 + 25 * each.perPoint;
        EXPECT_NEAR(shown().value_or(-1), target, 1e-9) << each.duration << " " << each.shift;
        const auto records = trace.stop({ "timeline.scrollDelta" });
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[1].payload.at("delta"), PlaybackTraceValue(15.0));
        EXPECT_NEAR(std::get<double>(records[1].payload.at("mediaSeconds").storage()), 15 * each.perPoint, 1e-9);
        EXPECT_FALSE(records[1].position.has_value());
        advance(0.2);
        EXPECT_EQ(calls("finishContinuousScrubPosition"),
            (CallLog { "finishContinuousScrubPosition(at: " + test::describe(target) + ", purpose: gesture)" }))
            << each.duration << " " << each.shift;
        EXPECT_FALSE(scrubbing());
        EXPECT_EQ(gestures().activeAxis(), std::nullopt);
    }
}

TEST_F(Gestures, AScrubStopsAtTheEndsOfTheMedia)
{
    const struct {
        double from, delta, end;
    } cases[] = { { 1, -100, 0 }, { 29, 100, 30 } };
    for (const auto& each : cases) {
        load(30, each.from);
        send(scroll(each.delta, 0));
        EXPECT_EQ(shown(), each.end);
        send(scroll(each.delta, 0, true));
        scheduler.runDue();
        EXPECT_EQ(calls("finishContinuousScrubPosition"),
            (CallLog { "finishContinuousScrubPosition(at: " + test::describe(each.end) + ", purpose: gesture)" }));
    }
}

// Up and down is the volume's: the change on its scale, turned round, with
// the end of the gesture; the volume says when its gesture is over.
TEST_F(Gestures, VerticalScrollsGoToTheVolumeUntilItsGestureEnds)
{
    load(30, 10);
    send(scroll(0, -25));
    send(scroll(0, -25, false, KeyModifierFlags::shift));
    send(scroll(1, 12.5, true));
    EXPECT_EQ(volumeNotes(),
        (test::Log { "volume.handleGesture 5", "volume.handleGesture 20", "volume.handleGesture -2.5 ended" }));
    advance(1);
    EXPECT_EQ(gestures().activeAxis(), Axis::vertical) << "only the volume ends its gesture";
    gestures().clearActiveAxis();
    send(scroll(10, 0));
    EXPECT_TRUE(scrubbing());
    EXPECT_EQ(volumeNotes().size(), 3u);
}

// "Seek with Gestures" off (the menu's command, which stores it): swipes
// across are taken and do nothing, up and down still sets the volume; the
// volume's own switch off takes those too.
TEST_F(Gestures, EitherSwitchOffTakesItsAxisWithoutEffect)
{
    load(30, 10);
    controller->perform({ "togglePlaybackGestureControl:", std::monostate {}, {}, std::nullopt });
    EXPECT_FALSE(gestures().isPlaybackControlEnabled());
    EXPECT_FALSE(store->isPlaybackGestureControlEnabled());
    EXPECT_TRUE(send(scroll(10, 0)));
    EXPECT_TRUE(send(scroll(10, 0)));
    advance(0.2);
    EXPECT_TRUE(operations(*playback).empty());
    EXPECT_FALSE(shown());
    EXPECT_EQ(gestures().activeAxis(), std::nullopt) << "the quiet time ended the gesture";
    EXPECT_TRUE(send(scroll(0, -25)));
    EXPECT_EQ(volumeNotes(), (test::Log { "volume.handleGesture 5" }));
    gestures().clearActiveAxis();

    controller->perform({ "toggleVolumeGestureControl:", std::monostate {}, {}, std::nullopt });
    EXPECT_TRUE(send(scroll(0, -25)));
    EXPECT_EQ(volumeNotes().size(), 1u);
    advance(0.2);
    EXPECT_EQ(gestures().activeAxis(), std::nullopt);
}

// A lift ends the scrub at once, at its last target, without waiting for
// the commit interval; before it, commits come at most 30 times a second.
TEST_F(Gestures, ALiftFinishesTheScrubAtOnceAtItsLastTarget)
{
    load(30, 10);
    send(scroll(20, 0));
    advance(1.0 / 60);
    send(scroll(20, 0));
    EXPECT_TRUE(calls("replaceScrubPositionTarget").empty()) << "within 1/30 s of the scrub's beginning";
    advance(1.0 / 30);
    EXPECT_EQ(calls("replaceScrubPositionTarget"),
        (CallLog { "replaceScrubPositionTarget(12, evenIfDisplayed: false, presentationDirection: forward)" }));
    EXPECT_EQ(playback->scrubSeekPolicies.back(), ApproximateSeekPolicy::orderedPreview());
    send(scroll(-10, 0));
    send(scroll(0, 0, true));
    EXPECT_TRUE(scrubbing());
    scheduler.runDue();
    EXPECT_EQ(calls("replaceScrubPositionTarget").back(),
        "replaceScrubPositionTarget(11.5, evenIfDisplayed: false, presentationDirection: backward)");
    EXPECT_EQ(calls("finishContinuousScrubPosition"),
        (CallLog { "finishContinuousScrubPosition(at: 11.5, purpose: gesture)" }));
    EXPECT_EQ(gestures().scrubMotion(), nullptr);
}

// With previews in order the scrub commits with every move, unless subtitles
// show; otherwise at most 30 times a second: here half a second of moves, one
// each display frame.
TEST_F(Gestures, TheCommitRateFollowsOrderedPreviews)
{
    const struct {
        bool ordered, subtitles;
        std::size_t fewest, most;
    } cases[] = { { false, false, 10, 16 }, { true, false, 31, 31 }, { true, true, 10, 16 } };
    for (const auto& each : cases) {
        orderedPreviews = each.ordered;
        load(7200, 100, 600, each.subtitles);
        send(scroll(1, 0));
        for (int frame = 0; frame < 30; ++frame) {
            advance(1.0 / 60);
            send(scroll(1, 0));
        }
        const std::size_t commits = calls("replaceScrubPositionTarget").size();
        EXPECT_GE(commits, each.fewest) << each.ordered << each.subtitles;
        EXPECT_LE(commits, each.most) << each.ordered << each.subtitles;
        send(scroll(0, 0, true));
        scheduler.runDue();
    }
}

// A new file during a swipe: its transition cancels the gesture, and the
// old scrub's callbacks serve the playback they began on only.
TEST_F(Gestures, AReplacementMidSwipeSilencesTheOldScrub)
{
    load(30, 10);
    send(scroll(20, 0));
    const auto replacement = std::make_shared<test::PlaybackWithViews>();
    replacement->values.state = playback->values.state;
    controller->setPlayback(replacement);
    strip().clearRequestedPositionPresentation(true);
    GestureContinuousMotion* motion = gestures().scrubMotion();
    ASSERT_NE(motion, nullptr);
    motion->move(5);
    advance(0.1);
    EXPECT_FALSE(shown()) << "no presentation for the old playback";
    EXPECT_TRUE(calls("replaceScrubPositionTarget").empty());
    EXPECT_TRUE(operations(*replacement).empty());

    gestures().cancel();
    EXPECT_EQ(gestures().scrubMotion(), nullptr);
    EXPECT_EQ(gestures().activeAxis(), std::nullopt);
    advance(1);
    EXPECT_TRUE(calls("finishContinuousScrubPosition").empty()) << "the quiet-time timer went with the gesture";
    EXPECT_TRUE(operations(*replacement).empty());
}

} // namespace
} // namespace orvan
