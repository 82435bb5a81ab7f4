/*
 * Checks how a selected rate becomes a published rate and a transport mode, and how an interaction
 * session turns key commands into tracking, snaps and endings. The first tests drive a Tracking
 * object directly and collect what it publishes. The fixture's tests give the session closures
 * over the fixture's own fields, so a test steers the session by changing a field and then
 * compares the recorded calls in order.
 */
#include "Playback/Transport/Tracking/Tracking.hpp"
#include "Playback/Transport/Tracking/TrackingInteractionSession.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace orvan {
namespace {

using Mode = PlaybackTransportMode;

// Selecting publishes even when the rate repeats, while ending publishes only if a rate was in
// force. A zero rate ends tracking and is published as no rate.
TEST(Tracking, PublishesEverySelectionButOnlyARealEnd)
{
    Tracking tracking;
    std::vector<std::optional<double>> published;
    tracking.onRatePublished = [&](std::optional<double> rate) { published.push_back(rate); };

    tracking.select(2);
    tracking.select(2);
    EXPECT_TRUE(tracking.isActive());
    tracking.select(0);
    EXPECT_FALSE(tracking.isActive());
    tracking.end(); // nothing in force: no publication
    tracking.select(-4);
    tracking.end();

    // Six actions give five entries: 2 twice, nothing for 0, no entry for the idle end, then -4
    // and its end.
    const std::vector<std::optional<double>> expected { 2.0, 2.0, std::nullopt, -4.0, std::nullopt };
    EXPECT_EQ(published, expected);
}

// A positive rate within the engine's reach runs on the primary clock, other finite rates except 0
// on the logical clock, and 0 or a non-finite rate pauses.
TEST(Tracking, MapsARateToTheTransportThatDeliversIt)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double rate;
        Mode expected;
    };
    // With the built-in policy the engine plays up to 8 itself.
    const Case cases[] {
        { 8, Mode::primaryClock(8) },
        { 0.5, Mode::primaryClock(0.5) },
        { 15, Mode::logicalClock(15) },
        { -1, Mode::logicalClock(-1) },
        { 0, Mode::paused() },
        { nan, Mode::paused() },
        { infinity, Mode::paused() },
    };
    Tracking tracking;
    for (const auto& c : cases) {
        EXPECT_EQ(tracking.transportMode(c.rate), c.expected) << c.rate;
    }

    // A supplied predicate replaces the built-in limit: 4 lies below 8 and would play directly,
    // but above 2 it needs the logical clock.
    tracking.engineSupports = [](double rate) { return rate > 0 && rate <= 2; };
    EXPECT_EQ(tracking.transportMode(4), Mode::logicalClock(4));
}

// NaN leaves tracking inactive, yet the selection is still published, as no rate.
TEST(Tracking, ARateThatIsNotANumberIsNoRate)
{
    Tracking tracking;
    std::vector<std::optional<double>> published;
    tracking.onRatePublished = [&](std::optional<double> rate) { published.push_back(rate); };
    tracking.select(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(tracking.isActive());
    EXPECT_EQ(published, (std::vector<std::optional<double>> { std::nullopt }));
}

// Writes every closure call down as text, in order.
class TrackingInteraction : public ::testing::Test {
protected:
    // Empty means that nothing is tracking; the session asks again through its closure, so a test
    // can change it midway.
    std::optional<double> playbackRate;
    double position = 42;
    std::vector<std::string> calls;
    TrackingInteractionSession session {
        [this] { return playbackRate; },
        [this] {
            calls.push_back("readPosition");
            return position;
        },
        [this](double rate) { calls.push_back("selected " + std::to_string(rate)); },
        [this](double at, bool resume) {
            calls.push_back("ended " + std::to_string(at) + (resume ? " resuming" : " paused"));
        },
        [this](double at, const KeyboardTrackingSnap& snap) {
            // A null pointer here means the snap holds its other alternative, which is written as
            // a pause.
            const auto* preferred = std::get_if<KeyboardTrackingSnap::PreferredPlayback>(&snap.value);
            calls.push_back("snapped " + std::to_string(at) + " to "
                + (preferred ? "playback " + std::to_string(preferred->speed) : std::string("pause")));
        },
        [this] { calls.push_back("sessionEnded"); },
    };
};

// A snap needs a rate of 0 or one very close to the preferred speed: 1.0005 is 0.0005 away from 1
// and snaps, while 1.002 is 0.002 away and tracks. Only a snap with keepsHeld stores a held rate;
// without it the session ends at once.
TEST_F(TrackingInteraction, CommandsTrackRealRatesAndSnapBackNearThePreferredSpeed)
{
    struct Case {
        double rate;
        double preferredSpeed;
        bool keepsHeld;
        std::vector<std::string> expected;
        std::optional<double> heldRate;
    };
    const Case cases[] {
        { 1.0005, 1, false, { "readPosition", "snapped 42.000000 to playback 1.000000", "sessionEnded" }, {} },
        { 1.002, 1, false, { "selected 1.002000" }, {} },
        { 0, 1.5, true, { "readPosition", "snapped 42.000000 to pause" }, 0.0 },
        { 1.5, 1.5, true, { "readPosition", "snapped 42.000000 to playback 1.500000" }, 1.5 },
        { -2, 1, true, { "selected -2.000000" }, {} },
    };
    for (const auto& c : cases) {
        calls.clear();
        // Drops a rate held by the previous case. Cancelling records a sessionEnded line of its
        // own, hence the second clear.
        session.cancel();
        calls.clear();
        session.command(c.rate, c.preferredSpeed, c.keepsHeld);
        EXPECT_EQ(calls, c.expected) << c.rate;
        EXPECT_EQ(session.heldStepRate(), c.heldRate) << c.rate;
    }
}

// While a snap is held, selectedRate answers with the held rate, and releasing the key clears it
// and ends the session.
TEST_F(TrackingInteraction, AHeldSnapKeepsItsRateUntilTheKeyIsReleased)
{
    session.command(0, 1.5, true);
    EXPECT_EQ(session.selectedRate(), 0.0); // not tracking: the held rate
    calls.clear();

    session.heldKeySessionEnded();
    session.heldKeySessionEnded(); // only once
    EXPECT_EQ(calls, (std::vector<std::string> { "sessionEnded" }));
    EXPECT_EQ(session.selectedRate(), std::nullopt);
}

TEST_F(TrackingInteraction, EndingWhileTrackingReadsThePositionFirstAndEndsOnce)
{
    playbackRate = 4;
    // Leaves a held rate of 0 behind, so that the ending below has one to clear although playback
    // is tracking.
    session.command(0, 1, true);
    calls.clear();

    session.end(true);
    // The position is read before the ending is reported, so the reported 42 is where tracking
    // stopped.
    EXPECT_EQ(calls, (std::vector<std::string> { "readPosition", "ended 42.000000 resuming", "sessionEnded" }));
    EXPECT_EQ(session.heldStepRate(), std::nullopt);

    playbackRate.reset();
    calls.clear();
    session.end(false); // no longer tracking, nothing held
    EXPECT_TRUE(calls.empty());
    session.cancel(); // always ends
    EXPECT_EQ(calls, (std::vector<std::string> { "sessionEnded" }));
}

} // namespace
} // namespace orvan
