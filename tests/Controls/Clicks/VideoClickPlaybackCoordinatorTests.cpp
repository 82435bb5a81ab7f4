// Clicks on the video over a fake playback, with time moved by hand and a
// double-click interval of 0.4 s: when each click plays or pauses, what a
// double click drops or puts back, and what makes a click do nothing.
#include "Controls/Clicks/VideoClickPlaybackCoordinator.hpp"
#include "Controls/Navigation/PlayerNavigationCoordinator.hpp"
#include "ManualScheduler.hpp"
#include "Playback/Model/Control/Operations/PlaybackOperations.hpp"
#include "PolicyOverride.hpp"
#include "TraceCapture.hpp"
#include "Window/Views/PlayerRootView.hpp"
#include "WindowOnFakePlayback.hpp"

#include <QCoreApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace orvan {
namespace {

using UserFacing = UserFacingPlaybackState;

// What happened to the playback, by the time since the first click.
using Timeline = std::vector<std::string>;

class VideoClicks : public test::WithPolicy, public test::WindowOnFakePlayback {
public:
    void SetUp() override
    {
        PlayerCoordinatorFactory factory = this->factory();
        factory.navigation = PlayerNavigationCoordinator::make;
        factory.videoClicks = [this](PlayerWindowController& player) {
            return std::make_unique<VideoClickPlaybackCoordinator>(player, scheduler,
                VideoClickTiming { .doubleClickInterval = [this] { return interval; } });
        };
        makeController(std::move(factory), &scheduler);
        controller->playerWindow().setGeometry(100, 100, 960, 540);
    }

    void TearDown() override { releaseController(); }

    // A video in the state the user sees.
    void load(UserFacing userFacing, MediaKind kind = MediaKind::video)
    {
        PlaybackState state = kind == MediaKind::video ? video("clip.mp4", 1280, 720) : audio("tone.m4a");
        state.duration = 60;
        state.position = 10;
        state.isPaused = userFacing == UserFacing::paused;
        playback->values.userFacingPlaybackState = userFacing;
        publish(state);
        playback->clearCalls();
    }

    VideoClickPlaybackCoordinating& clicks() const { return controller->videoClicks(); }
    PlayerNavigationCoordinating& navigation() const { return controller->navigation(); }

    struct Step {
        double at;
        std::function<void()> action;
    };

    // Runs the steps at their times (from the first click, in hundredths)
    // and a second beyond the last; a stable anchor is reached as soon as
    // it is waited for. Each play or pause, and each wait for an anchor, is
    // written with its time.
    Timeline run(const std::vector<Step>& steps)
    {
        const double start = scheduler.now();
        double last = 0;
        for (const auto& step : steps)
            last = step.at > last ? step.at : last;
        Timeline happened;
        std::size_t seen = playback->calls().size();
        std::size_t next = 0;
        for (int tick = 0; tick <= std::lround((last + 1) * 100); ++tick) {
            scheduler.advanceTo(start + tick / 100.0);
            while (next < steps.size() && std::lround(steps[next].at * 100) <= tick)
                steps[next++].action();
            QCoreApplication::sendPostedEvents();
            if (playback->pendingStableAnchorWaits() > 0)
                playback->resolveStableAnchorWaits(true);
            for (; seen < playback->calls().size(); ++seen) {
                const std::string& call = playback->calls()[seen];
                std::string what;
                if (call == "selectUserFacingPlaybackState(playing)")
                    what = "plays";
                else if (call == "selectUserFacingPlaybackState(paused)")
                    what = "pauses";
                else if (call.starts_with("waitForStablePlaybackAnchor"))
                    what = "anchor";
                else
                    continue;
                char time[16];
                std::snprintf(time, sizeof time, "%.2f ", tick / 100.0);
                happened.push_back(time + what);
            }
        }
        return happened;
    }

    std::function<void()> click()
    {
        return [this] { clicks().begin(); };
    }
    std::function<void()> doubleClick()
    {
        return [this] { clicks().doubleClick(); };
    }

    // The second press of a double click, held on the video, and let go.
    void holdSecondPress()
    {
        QMouseEvent press(QEvent::MouseButtonDblClick, QPointF(480, 200), QPointF(580, 300), Qt::LeftButton,
            Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&controller->rootView(), &press);
        ASSERT_TRUE(controller->rootView().hasVideoDoubleClickCandidate());
    }
    void letGo()
    {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(480, 200), QPointF(580, 300), Qt::LeftButton,
            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&controller->rootView(), &release);
    }

    test::ManualScheduler scheduler;
    double interval = 0.4;
};

// The outcomes with the built-in waits: a paused video plays at once, a
// playing one pauses 0.2 s later, and a double click leaves the playback
// as it was before its first click.
TEST_F(VideoClicks, EachClickPlaysOrPausesAsTheDoubleClickAllows)
{
    const struct Case {
        std::string name;
        UserFacing at;
        std::vector<Step> steps;
        Timeline expected;
    } cases[] = {
        { "paused, one click", UserFacing::paused, { { 0, click() } }, { "0.00 plays" } },
        { "paused, a double click", UserFacing::paused, { { 0, click() }, { 0.1, doubleClick() } },
            { "0.00 plays", "0.10 pauses" } },
        { "paused, a double click after the interval", UserFacing::paused, { { 0, click() }, { 0.45, doubleClick() } },
            { "0.00 plays" } },
        { "playing, one click", UserFacing::playing, { { 0, click() } }, { "0.20 pauses" } },
        { "playing, a double click within the wait", UserFacing::playing, { { 0, click() }, { 0.1, doubleClick() } },
            {} },
        { "playing, a double click after the wait", UserFacing::playing, { { 0, click() }, { 0.3, doubleClick() } },
            { "0.20 pauses", "0.30 anchor", "0.30 plays" } },
        { "playing, a double click after the interval", UserFacing::playing,
            { { 0, click() }, { 0.45, doubleClick() } }, { "0.20 pauses" } },
        // A second single click settles the first one's toggle before its own.
        { "playing, two single clicks", UserFacing::playing, { { 0, click() }, { 0.1, click() } },
            { "0.10 pauses", "0.10 plays" } },
    };
    for (const auto& each : cases) {
        load(each.at);
        EXPECT_EQ(run(each.steps), each.expected) << each.name;
    }
}

// Scrubbing or at the end, a click does not wait, even while playing; a
// double click within the interval takes it back.
TEST_F(VideoClicks, ScrubbingOrAtTheEndAClickTogglesAtOnceAndADoubleClickTakesItBack)
{
    load(UserFacing::playing);
    playback->values.isScrubbing = true;
    EXPECT_EQ(run({ { 0, click() }, { 0.1, doubleClick() } }), (Timeline { "0.00 pauses", "0.10 anchor", "0.10 plays" }));
    playback->values.isScrubbing = false;

    load(UserFacing::paused);
    PlaybackState atEnd = playback->values.state;
    atEnd.position = atEnd.duration;
    atEnd.isAtEnd = true;
    publish(atEnd);
    PlaybackState fromStart = atEnd;
    fromStart.position = 0;
    fromStart.isAtEnd = false;
    // Playing from the end starts over; the engine says so before the
    // second click.
    EXPECT_EQ(run({ { 0, click() }, { 0.05, [&] { publish(fromStart); } }, { 0.1, doubleClick() } }),
        (Timeline { "0.00 plays", "0.10 pauses" }));
}

// Nothing to click on, or the window busy: the click does nothing and
// leaves no record, but a toggle held back by an earlier click is settled
// first, so it cannot happen later.
TEST_F(VideoClicks, ARefusedClickDoesNothingButSettlesTheEarlierOne)
{
    const struct Case {
        std::string name;
        std::function<void(VideoClicks&, bool refuses)> set;
    } cases[] = {
        { "no media",
            [](VideoClicks& test, bool refuses) {
                test.playback->values.state.url = refuses ? std::nullopt : std::optional(std::filesystem::path("/media/clip.mp4"));
            } },
        { "a sound file",
            [](VideoClicks& test, bool refuses) {
                test.playback->values.state.mediaKind = refuses ? MediaKind::audio : MediaKind::video;
            } },
        { "a media transition", [](VideoClicks& test, bool refuses) { test.recording.isTransitioning = refuses; } },
        { "a frame export", [](VideoClicks& test, bool refuses) { test.recording.isExporting = refuses; } },
    };
    for (const auto& each : cases) {
        load(UserFacing::paused);
        each.set(*this, true);
        test::TraceCapture trace;
        EXPECT_EQ(run({ { 0, click() } }), Timeline {}) << each.name;
        // The strip's fade is the window's own, not the click's.
        test::CallLog calls = playback->calls();
        std::erase_if(calls, [](const std::string& call) { return call.starts_with("setControlsBackdrop"); });
        EXPECT_EQ(calls, test::CallLog {}) << each.name;
        EXPECT_TRUE(trace.stop({ "video.clicked", "playPause.activated" }).empty()) << each.name;
        each.set(*this, false);

        // Held back at 0, the window busy for a moment at 0.1: the
        // second click drops the first one's toggle for good.
        load(UserFacing::playing);
        EXPECT_EQ(run({ { 0, click() }, { 0.1, [&] { each.set(*this, true), clicks().begin(); } },
                      { 0.15, [&] { each.set(*this, false); } } }),
            Timeline {})
            << each.name;
    }
}

TEST_F(VideoClicks, AClickIsRecordedWithThePlaybackItWasMeantFor)
{
    for (const UserFacing at : { UserFacing::paused, UserFacing::playing, UserFacing::tracking }) {
        load(at);
        test::TraceCapture trace;
        clicks().begin();
        const auto records = trace.stop({ "video.clicked" });
        ASSERT_EQ(records.size(), 1u) << test::describe(at);
        EXPECT_EQ(records[0].category, PlaybackTraceCategory::input);
        EXPECT_EQ(records[0].position, 10);
        ASSERT_TRUE(records[0].state) << test::describe(at);
        EXPECT_EQ(records[0].state->expectedPlaying, at != UserFacing::paused) << test::describe(at);
        clicks().cancel();
    }
}

// A playback operation of the window while a toggle is held back (a key's
// seek, frame step or play/pause) is the user's newer wish: the click's
// toggle never happens.
TEST_F(VideoClicks, AnOperationDuringTheWaitCancelsTheHeldBackToggle)
{
    const struct Case {
        std::string name;
        std::function<void(VideoClicks&)> operation;
        Timeline expected;
    } cases[] = {
        { "a seek", [](VideoClicks& test) { test.navigation().seek(20, false, std::nullopt); }, {} },
        { "a frame step", [](VideoClicks& test) { test.navigation().stepFrame(KeyboardNavigationDirection::forward); },
            {} },
        { "the play/pause key", [](VideoClicks& test) { PlaybackOperations::togglePlayPause(test.navigation()); },
            { "0.10 pauses" } },
    };
    for (const auto& each : cases) {
        load(UserFacing::playing);
        EXPECT_EQ(run({ { 0, click() }, { 0.1, [&] { each.operation(*this); } } }), each.expected) << each.name;
    }
}

// What the held-back toggle would act on changed meanwhile: the next
// published state drops it.
TEST_F(VideoClicks, AChangedPlaybackDropsTheHeldBackToggleAtTheNextState)
{
    const struct Case {
        std::string name;
        std::function<void(test::FakePlaybackControlling&)> change;
    } cases[] = {
        { "paused elsewhere", [](auto& playback) { playback.values.userFacingPlaybackState = UserFacing::paused; } },
        { "a tracking rate", [](auto& playback) { playback.values.selectedTrackingRate = 2.0; } },
        { "scrubbing", [](auto& playback) { playback.values.isScrubbing = true; } },
        { "at the end", [](auto& playback) { playback.values.state.isAtEnd = true; } },
        { "another session", [](auto& playback) { playback.values.playbackMediaSessionID = MediaSessionID(Uuid::random()); } },
    };
    for (const auto& each : cases) {
        load(UserFacing::playing);
        const auto before = playback->values;
        EXPECT_EQ(run({ { 0, click() },
                      { 0.1,
                          [&] {
                              each.change(*playback);
                              publish(playback->values.state);
                          } } }),
            Timeline {})
            << each.name;
        playback->values = before;
    }
    // An unchanged state keeps it.
    load(UserFacing::playing);
    EXPECT_EQ(run({ { 0, click() }, { 0.1, [&] { publish(playback->values.state); } } }), Timeline { "0.20 pauses" });
}

// The second press of a double click that turned into a window drag: a
// held-back toggle still happens and an applied one stays; neither is
// taken back by a later double click.
TEST_F(VideoClicks, AnAbandonedDoubleClickStillTogglesUnreverted)
{
    const auto abandon = [this] { clicks().abandonDoubleClickCandidate(); };
    load(UserFacing::playing);
    EXPECT_EQ(run({ { 0, click() }, { 0.1, abandon }, { 0.3, doubleClick() } }), Timeline { "0.20 pauses" });
    load(UserFacing::paused);
    EXPECT_EQ(run({ { 0, click() }, { 0.1, abandon }, { 0.2, doubleClick() } }), Timeline { "0.00 plays" });
}

// A second press still held when the interval ends may yet be a double
// click: the toggle stays revertible until it is let go.
TEST_F(VideoClicks, ASecondPressStillHeldKeepsTheToggleRevertible)
{
    load(UserFacing::paused);
    EXPECT_EQ(run({ { 0, click() }, { 0.35, [this] { holdSecondPress(); } },
                  { 0.6,
                      [this] {
                          clicks().doubleClick();
                          letGo();
                      } } }),
        (Timeline { "0.00 plays", "0.60 pauses" }));

    // Abandoned, then pressed again before the wait ends: revertible.
    load(UserFacing::playing);
    EXPECT_EQ(run({ { 0, click() }, { 0.1, [this] { clicks().abandonDoubleClickCandidate(); } },
                  { 0.15, [this] { holdSecondPress(); } },
                  { 0.25,
                      [this] {
                          clicks().doubleClick();
                          letGo();
                      } } }),
        (Timeline { "0.20 pauses", "0.25 anchor", "0.25 plays" }));
}

// The waits and the interval are read at each click; one that is not a
// number, or no wait at all, toggles at once.
TEST_F(VideoClicks, TheWaitsAreReadAtEachClick)
{
    changePolicy([](AppPolicy::Configuration& configuration) {
        configuration.playback.videoClick = AppPolicy::Configuration::Playback::VideoClick {
            .waitForDoubleClickWhenPlaying = std::nullopt,
            .waitForDoubleClickWhenPaused = 100,
            .waitForDoubleClick = std::nullopt,
        };
    });
    load(UserFacing::paused);
    EXPECT_EQ(run({ { 0, click() } }), Timeline { "0.10 plays" }) << "the policy's 100 ms when paused";
    load(UserFacing::playing);
    interval = 0.15;
    EXPECT_EQ(run({ { 0, click() } }), Timeline { "0.15 pauses" }) << "never beyond the interval";
    interval = std::numeric_limits<double>::quiet_NaN();
    load(UserFacing::playing);
    EXPECT_EQ(run({ { 0, click() } }), Timeline { "0.00 pauses" });
    interval = 0.4;
    changePolicy([](AppPolicy::Configuration& configuration) {
        configuration.playback.videoClick = AppPolicy::Configuration::Playback::VideoClick {
            .waitForDoubleClickWhenPlaying = std::numeric_limits<double>::quiet_NaN(),
            .waitForDoubleClickWhenPaused = std::nullopt,
            .waitForDoubleClick = std::nullopt,
        };
    });
    load(UserFacing::playing);
    EXPECT_EQ(run({ { 0, click() } }), Timeline { "0.00 pauses" });
}

TEST_F(VideoClicks, AClickLiftsThePrivacyShutter)
{
    // Playing, so that the toggle waits: the click itself lifts it.
    load(UserFacing::playing);
    controller->setPrivacyShutterIsActive(true);
    clicks().begin();
    EXPECT_FALSE(controller->privacyShutterIsActive());
}

} // namespace
} // namespace orvan
