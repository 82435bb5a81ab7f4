/*
 * Checks how a faster or slower command finds its next tracking rate and what is then applied to
 * the source. The policy's speeds and the preferred speed form a ladder mirrored around 0;
 * nextTrackingRate moves one rung along it from the current rate, or from a starting point when
 * there is none. The operations turn that rung into a selection: pause at 0, normal playback at
 * the preferred speed, tracking otherwise. The ladder functions are tested as plain calculations,
 * the operations through a fake source that keeps the selections it receives.
 */
#include "OpenClipTest.hpp"

#include "NonNumberValues.hpp"
#include "Policy/AppPolicy.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvan::test {
namespace {

using Selection = TrackingOperationSelection;

using test::infinity;
using test::nan;

TEST(TrackingLadder, MirrorsTheTrackingSpeedsAroundZeroWithThePreferredSpeedAsARung)
{
    const std::vector<double> builtIn { 0.25, 0.5, 1, 2, 4, 8, 15, 30, 60, 120, 300 };
    // Eleven speeds on each side and 0 in the middle make 23 rungs. The preferred speed 1 is
    // already among them and is not added twice.
    EXPECT_EQ(Operations::trackingLadder(builtIn, 1),
        (std::vector<double> { -300, -120, -60, -30, -15, -8, -4, -2, -1, -0.5, -0.25, 0, 0.25, 0.5, 1, 2, 4,
            8, 15, 30, 60, 120, 300 }));
    const auto withPreferred = Operations::trackingLadder(builtIn, 1.25);
    // 1.25 is not on the list, so it adds a rung to each side: 12 + 1 + 12 = 25. Counting from 0,
    // eight rungs from -300 to -2 come before -1.25, and its mirror image sits at 24 - 8 = 16.
    EXPECT_EQ(withPreferred.size(), 25u);
    EXPECT_EQ(withPreferred[8], -1.25);
    EXPECT_EQ(withPreferred[16], 1.25);

    // A preferred speed already on the list leaves the document's order alone.
    EXPECT_EQ(Operations::trackingLadder({ 2, 0.5 }, 0.5), (std::vector<double> { -0.5, -2, 0, 2, 0.5 }));
    // Otherwise the side is sorted; a preferred speed that is not finite is
    // no rung, and a listed value that is not a number has no place in an order.
    EXPECT_EQ(Operations::trackingLadder({ 2, 0.5 }, nan), (std::vector<double> { -2, -0.5, 0, 0.5, 2 }));
    EXPECT_EQ(Operations::trackingLadder({ 2, 0.5 }, infinity), (std::vector<double> { -2, -0.5, 0, 0.5, 2 }));
    // The entry that is not a number is dropped and the preferred speed 1 takes its sorted place
    // between 0.5 and 2.
    EXPECT_EQ(Operations::trackingLadder({ 2, nan, 0.5 }, 1), (std::vector<double> { -2, -1, -0.5, 0, 0.5, 1, 2 }));
}

// An empty current means that no tracking rate is in effect, direction is 1 for faster or forward
// and -1 for slower or backward, and paused matters where there is no current rate to step from.
struct LadderCase {
    std::string name;
    std::optional<double> current;
    int direction;
    double preferred;
    bool paused;
    std::optional<double> expected;
};

TEST(TrackingLadder, NextRateStepsAlongTheLadderOrStartsFromThePreferredSpeed)
{
    // With no current rate, playing starts from the preferred speed (1 goes to 2 or 0.5) and
    // paused starts from 0 (to 0.25 or -0.25). A rate of 3 is on no rung and is treated as no
    // rate, so faster gives 2 and not 4. At either end the same rate is answered again, as with
    // 300. A preferred speed of 500 becomes the top rung itself, so faster stays at 500.
    const std::vector<LadderCase> cases {
        { "playing, faster", std::nullopt, 1, 1, false, 2 },
        { "playing, slower", std::nullopt, -1, 1, false, 0.5 },
        { "from 2, slower", 2, -1, 1, false, 1 },
        { "from 0.25, slower", 0.25, -1, 1, false, 0 },
        { "held at the backward end", -300, -1, 1, false, -300 },
        { "held at the forward end", 300, 1, 1, true, 300 },
        { "near a rung counts as on it", 2.0005, 1, 1, false, 4 },
        { "paused, faster", std::nullopt, 1, 1, true, 0.25 },
        { "paused, slower", std::nullopt, -1, 1, true, -0.25 },
        { "off the ladder is no current rate", 3, 1, 1, false, 2 },
        { "off the ladder, slower", 3, -1, 1, false, 0.5 },
        { "preferred 1.25, faster", std::nullopt, 1, 1.25, false, 2 },
        { "preferred 1.25, slower", std::nullopt, -1, 1.25, false, 1 },
        { "preferred 1.25, from 2 slower", 2, -1, 1.25, false, 1.25 },
        { "a current rate that is not a number", nan, 1, 1, true, 0.25 },
        { "preferred speed beyond every rung", std::nullopt, 1, 500, false, 500 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Operations::nextTrackingRate(c.current, c.direction, c.preferred, c.paused), c.expected) << c.name;
    }
}

TEST(TrackingLadder, AnswersNoRateThatIsNotFinite)
{
    // A paused start takes the first listed speed with the sign of the direction. An empty list
    // has none, and below, infinity or a value that is not a number in first place gives no answer
    // even though 2 follows it.
    EXPECT_EQ(Operations::nextTrackingRate(std::nullopt, 1, 1, true, {}), std::nullopt);
    EXPECT_EQ(Operations::nextTrackingRate(std::nullopt, 1, 1, true, { infinity, 2 }), std::nullopt);
    EXPECT_EQ(Operations::nextTrackingRate(std::nullopt, -1, 1, true, { nan, 2 }), std::nullopt);
    // A preferred speed that is not finite is no rung, but it does not stop the listed speeds from
    // giving an answer.
    EXPECT_EQ(Operations::nextTrackingRate(std::nullopt, 1, nan, false, { 0.5, 2 }), 2);
    EXPECT_EQ(Operations::nextTrackingRate(2, -1, infinity, false, { 0.5, 2 }), 0.5);
}

class TrackingOperationsTest : public OpenClipTest {
protected:
    // Playing is the starting state, so a test that does not set another one begins its steps at
    // the preferred speed.
    TrackingOperationsTest() { playback->values.userFacingPlaybackState = UserFacing::playing; }

    FakePlaybackOperationSource source { playback };
};

TEST_F(TrackingOperationsTest, LadderStepsBecomeSelections)
{
    struct Case {
        std::string name;
        std::optional<double> current;
        UserFacing state;
        double preferred;
        bool faster;
        Selection expected;
    };
    // The rung reached decides the kind of selection. From 2 down to 1 is the preferred speed and
    // returns to normal playback, from 0.25 down to 0 pauses, and from -300 the same rate is
    // tracked again. With 1.25 preferred, one step down from 2 lands on the added rung and not on
    // 1.
    const std::vector<Case> cases {
        { "playing, faster", std::nullopt, UserFacing::playing, 1, true, Selection::track(2) },
        { "playing, slower", std::nullopt, UserFacing::playing, 1, false, Selection::track(0.5) },
        { "back to the preferred speed", 2, UserFacing::tracking, 1, false, Selection::playAtPreferredSpeed() },
        { "down to 0", 0.25, UserFacing::tracking, 1, false, Selection::pause() },
        { "held at the end", -300, UserFacing::tracking, 1, false, Selection::track(-300) },
        { "paused, slower", std::nullopt, UserFacing::paused, 1, false, Selection::track(-0.25) },
        { "to an added preferred rung", 2, UserFacing::tracking, 1.25, false, Selection::playAtPreferredSpeed() },
    };
    for (const auto& c : cases) {
        source.trackingRate = c.current;
        playback->values.userFacingPlaybackState = c.state;
        playback->values.preferredSpeed = c.preferred;
        playback->clearCalls();
        // The source keeps its selections apart from the call log, so both have to be emptied
        // between cases.
        source.appliedSelections.clear();
        c.faster ? Operations::trackFasterOrForward(source) : Operations::trackSlowerOrBackward(source);
        EXPECT_EQ(source.appliedSelections, std::vector<Selection> { c.expected }) << c.name;
        // Preparation has to be the first call, before any selection is applied.
        EXPECT_EQ(playback->calls().front(), "prepareForPlaybackOperation()") << c.name;
    }
}

TEST_F(TrackingOperationsTest, TrackingNeedsAKnownDuration)
{
    // The clip is loaded and playing, so the duration is what refuses the commands here; zero, a
    // negative value and a value that is not a number all count as unknown.
    for (const double duration : { 0.0, -1.0, nan }) {
        playback->values.state.duration = duration;
        Operations::trackFasterOrForward(source);
        Operations::selectTrackingRate(2, source);
    }
    EXPECT_TRUE(playback->calls().empty());
}

TEST_F(TrackingOperationsTest, SelectedRatesAreTrackedAsGivenUnlessTooSmallOrNotFinite)
{
    // The bound applies to the size of the rate, whatever its sign: 0.0009 is refused, while 0.001
    // is accepted further down.
    for (const double refused : { 0.0, 0.0009, -0.0009, nan, infinity, -infinity }) {
        Operations::selectTrackingRate(refused, source);
    }
    EXPECT_TRUE(playback->calls().empty());

    // A rate chosen directly stays a tracking rate. A ladder step that lands on a preferred speed
    // of 1 would return to normal playback instead.
    Operations::selectTrackingRate(1, source);
    Operations::selectTrackingRate(-0.001, source);
    EXPECT_EQ(source.appliedSelections, (std::vector<Selection> { Selection::track(1), Selection::track(-0.001) }));
    EXPECT_EQ(playback->calls(), (CallLog { "prepareForPlaybackOperation()", "applyTrackingSelection(track(rate: 1))", "prepareForPlaybackOperation()", "applyTrackingSelection(track(rate: -0.001))" }));
}

TEST_F(TrackingOperationsTest, TheLadderReadsThePolicyAtTheMomentOfTheCommand)
{
    // The configuration is shared by the whole process, so a copy is kept to put back at the end;
    // otherwise later tests would run with the changed speeds.
    const AppPolicy::Configuration saved = *AppPolicy::currentConfiguration();
    AppPolicy::Configuration configuration = saved;
    // The order matters. A paused start takes the first entry, infinity, and so finds no rate,
    // while a playing start goes from the preferred speed to the next finite rung, 3.
    configuration.playback.tracking.speeds = ImmutableList<double> { infinity, 3 };
    AppPolicy::replaceConfiguration(configuration);

    playback->values.userFacingPlaybackState = UserFacing::paused;
    Operations::trackFasterOrForward(source);
    // Without a rate to go to, the command ends before the preparation.
    EXPECT_TRUE(playback->calls().empty());

    playback->values.userFacingPlaybackState = UserFacing::playing;
    Operations::trackFasterOrForward(source);
    // Put back before the last check. The expectations above do not leave the function when they
    // fail, so this line is still reached.
    AppPolicy::replaceConfiguration(saved);
    EXPECT_EQ(source.appliedSelections, std::vector<Selection> { Selection::track(3) });
}

} // namespace
} // namespace orvan::test
