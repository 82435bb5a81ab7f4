// Session persistence in the real window controller over a fake playback,
// on a manual scheduler: what a checkpoint writes into the store, and when
// the last session is removed instead.
#include "ManualScheduler.hpp"
#include "Media/Persistence/Session/PlayerPersistenceCoordinator.hpp"
#include "PolicyOverride.hpp"
#include "WindowOnFakePlayback.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace orvan {
namespace {

// A test calls make() before session(), since the session is reached through the window's
// controller. The policy and the stored switches can be set up before that.
class SessionPersistence : public test::WithPolicy {
protected:
    // This body runs before the members are destroyed, so the controller goes while the scheduler
    // and the rest of the window still exist.
    ~SessionPersistence() override { window.releaseController(); }

    void make()
    {
        // Just the session persistence is replaced by the real one; the other parts stay as the
        // window's own factory supplies them.
        PlayerCoordinatorFactory factory = window.factory();
        factory.sessionPersistence = PlayerPersistenceCoordinator::make;
        window.makeController(std::move(factory), &scheduler);
    }
    PlayerPersistenceCoordinating& session() const { return window.controller->sessionPersistence(); }
    void playA(double position = 4)
    {
        PlaybackState state = test::WindowOnFakePlayback::video("a.mp4", 640, 360);
        state.position = position;
        window.publish(state);
    }
    // A checkpoint saves the geometry once, so counting this log entry counts the checkpoints.
    int windowFrameSaves() const
    {
        const auto& log = window.recording.log;
        return static_cast<int>(std::count(log.begin(), log.end(), "geometry.saveWindowGeometry"));
    }
    PersistenceStore& store() const { return *window.store; }

    // Declared before the window so that it is destroyed after it.
    test::ManualScheduler scheduler;
    test::WindowOnFakePlayback window;
    const std::filesystem::path a = "/media/a.mp4";
};

TEST_F(SessionPersistence, CheckpointsRunOnOneTimerEveryIntervalOnALaterTurn)
{
    make();
    // The window started checkpointing already; a second start adds nothing.
    session().startCheckpointing();
    playA();
    // The clock stands at 9.9, then 10.1, then 20.1, and the count goes 0, 1, 2. A second timer
    // from the extra start would already make it 2 at 10.1.
    scheduler.advance(9.9);
    EXPECT_EQ(windowFrameSaves(), 0);
    scheduler.advance(0.2);
    EXPECT_EQ(windowFrameSaves(), 1);
    scheduler.advance(10);
    EXPECT_EQ(windowFrameSaves(), 2);
    ASSERT_TRUE(store().mediaState(a));
    EXPECT_EQ(store().mediaState(a)->position, 4);
}

TEST_F(SessionPersistence, AnIntervalThatIsNoDurationStartsNoTimer)
{
    // NaN needs its own round, because every ordered comparison with it is false and a test for
    // "zero or less" would let it through.
    for (const double interval : { 0.0, -1.0, std::nan("") }) {
        SCOPED_TRACE(interval);
        // Has to precede make(), since the window starts checkpointing as it is made.
        changePolicy([&](AppPolicy::Configuration& policy) { policy.persistence.checkpointInterval = interval; });
        make();
        // Saves logged while the controller was made, or in an earlier round, must not count.
        window.recording.log.clear();
        scheduler.advance(100);
        EXPECT_EQ(windowFrameSaves(), 0);
        window.releaseController();
    }
}

TEST_F(SessionPersistence, WithoutMediaACheckpointWritesTheFrameAndVolumeAndRemovesTheSession)
{
    // Stored beforehand so that the effects show: the session has to disappear and the volume of
    // 30 has to be overwritten.
    store().setLastMediaSession(SavedMediaSession { .url = a, .windowFrame = "{{0, 0}, {640, 360}}" });
    store().setVolume(30);
    make();
    // Set on the fake without publishing any media. The value lies above the store's upper bound,
    // so 120 is stored as 100.
    window.playback->values.state.volume = 120;
    EXPECT_FALSE(session().currentMediaState());
    session().saveAll();
    EXPECT_FALSE(store().lastMediaSession());
    EXPECT_FALSE(store().mediaState(a));
    EXPECT_EQ(windowFrameSaves(), 1);
    EXPECT_EQ(store().volume(), 100) << "clamped";
}

TEST_F(SessionPersistence, TheStateRecordsThePreferredSpeedAndTheSelectedTracks)
{
    make();
    PlaybackState state = test::WindowOnFakePlayback::video("a.mp4", 640, 360);
    state.position = 7.5;
    state.isAtEnd = true;
    // The three speeds differ, 1 here, 8 for tracking and 1.5 preferred, so the saved value tells
    // which one was taken.
    state.speed = 1;
    state.trackingRate = 8; // a tracking in progress
    state.selectedAudioTrackID = 2;
    state.selectedSubtitleTrackID = 3;
    state.areSubtitlesVisible = true;
    window.playback->values.preferredSpeed = 1.5;
    window.publish(state);
    const auto saved = session().currentMediaState();
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved,
        (SavedMediaState { .position = 7.5,
            .isAtEnd = true,
            .preferredSpeed = 1.5,
            .audioTrackID = 2,
            .videoTrackID = std::nullopt,
            .subtitleTrackID = 3,
            .subtitlesVisible = true }));
}

// The stealth switch stored and the policy's availability, each way.
TEST_F(SessionPersistence, OnlyStealthModeInForceRemovesTheSessionAndTheResumeStateIsKeptEither)
{
    // Gives the policy's availability, the stored switch, and whether the session is expected to
    // survive the save.
    struct Case {
        bool available;
        bool stored;
        bool keepsSession;
    };
    // All four combinations: the session goes when the mode is both available and switched on, and
    // either one alone keeps it.
    for (const Case each : { Case { false, false, true }, Case { false, true, true }, Case { true, false, true },
             Case { true, true, false } }) {
        SCOPED_TRACE(std::to_string(each.available) + " " + std::to_string(each.stored));
        changePolicy([&](AppPolicy::Configuration& policy) { policy.experimental.stealthModeAvailable = each.available; });
        make();
        // Stored after the controller was made, so the save has to go by the switch as it stands
        // then.
        store().setStealthMode(each.stored);
        // Clears what the previous round saved, so a session found below was written by this
        // saveAll().
        store().setLastMediaSession(std::nullopt);
        playA(6);
        session().saveAll();
        EXPECT_TRUE(store().mediaState(a));
        const auto saved = store().lastMediaSession();
        EXPECT_EQ(saved.has_value(), each.keepsSession);
        if (saved) {
            EXPECT_EQ(saved->url, a);
            EXPECT_EQ(saved->mediaState.position, 6);
            EXPECT_FALSE(saved->windowFrame.empty());
        }
        // The next round makes a new controller under another policy.
        window.releaseController();
    }
}

} // namespace
} // namespace orvan
