/*
 * Tests the small value types that describe a seek: a keyboard direction, the purpose of a
 * committed scrub, and the policy that says how approximate a seek may be. They are plain values,
 * so the tests look at conversions, equality and the conditions derived from their fields.
 * Out-of-range or non-number input has to end in an empty optional or a refusal.
 */
#include "Playback/Model/Positioning/ApproximateSeekPolicy.hpp"
#include "Playback/Model/Positioning/CommittedScrubPurpose.hpp"
#include "Playback/Model/Positioning/KeyboardNavigationDirection.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvan {
namespace {

// The conversion from a raw integer returns an optional. 0, 2 and -2 give an empty one instead of
// being reduced to their sign, so callers must check before using the result.
TEST(KeyboardNavigationDirection, OnlyMinusOneAndOneAreDirections)
{
    EXPECT_EQ(keyboardNavigationDirection(std::int64_t { -1 }), KeyboardNavigationDirection::backward);
    EXPECT_EQ(keyboardNavigationDirection(std::int64_t { 1 }), KeyboardNavigationDirection::forward);
    for (std::int64_t raw : { std::int64_t { 0 }, std::int64_t { 2 }, std::int64_t { -2 } }) {
        EXPECT_FALSE(keyboardNavigationDirection(raw).has_value()) << raw;
    }
    EXPECT_EQ(rawValue(KeyboardNavigationDirection::backward), -1);
    EXPECT_EQ(multiplier(KeyboardNavigationDirection::backward), -1.0);
    EXPECT_EQ(multiplier(KeyboardNavigationDirection::forward), 1.0);
}

TEST(KeyboardNavigationDirection, ConvertsToAndFromPlayDirectionByMeaning)
{
    // The two enumerations list their cases in opposite orders.
    for (auto direction : { KeyboardNavigationDirection::backward, KeyboardNavigationDirection::forward }) {
        // Comparing multipliers pins down the sign of the motion, which a cast between the
        // enumerations' underlying values would get wrong. The next check makes sure the round
        // trip returns to the starting direction.
        EXPECT_EQ(multiplier(playbackDirection(direction)), multiplier(direction));
        EXPECT_EQ(keyboardNavigationDirection(playbackDirection(direction)), direction);
    }
    EXPECT_EQ(playbackDirection(KeyboardNavigationDirection::backward), PlaybackDirection::backward);
}

TEST(CommittedScrubPurpose, PercentagesAreEqualOnlyForTheSameDigit)
{
    EXPECT_EQ(CommittedScrubPurpose::percentage(3), CommittedScrubPurpose::percentage(3));
    EXPECT_NE(CommittedScrubPurpose::percentage(3), CommittedScrubPurpose::percentage(4));
    EXPECT_NE(CommittedScrubPurpose::percentage(3), CommittedScrubPurpose::position());
    EXPECT_NE(CommittedScrubPurpose::percentage(3), CommittedScrubPurpose::gesture());
    // A default-constructed purpose is a plain position, not an unset state.
    EXPECT_EQ(CommittedScrubPurpose(), CommittedScrubPurpose::position());
}

// The two limits differ at zero. An error bound of 0 is accepted, but the decision interval must
// be greater than 0, so { 0, 0.2 } passes and { 0, 0 } does not. Negative values fail on either
// side, and so does NaN.
TEST(ApproximateSeekPolicy, AcceptsKeyframesOnlyWithAnErrorBoundAndADecisionInterval)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double maximumKeyframeError;
        double decisionInterval;
        bool accepts;
    };
    const Case cases[] = {
        { 0, 0.2, true },
        { 0.5, 0.2, true },
        { 0, 0, false },
        { 0.5, -1, false },
        { -1, 0.2, false },
        { nan, 0.2, false },
        { 0.5, nan, false },
    };
    for (const Case& c : cases) {
        const ApproximateSeekPolicy policy(c.maximumKeyframeError, c.decisionInterval, true, std::nullopt,
            ApproximateSeekPolicy::Acquisition::keyboardPress());
        EXPECT_EQ(policy.acceptsKeyframes(), c.accepts) << c.maximumKeyframeError << " " << c.decisionInterval;
    }
}

TEST(ApproximateSeekPolicy, PresetsAreExactAndDifferWhereTheirNamesSay)
{
    using Policy = ApproximateSeekPolicy;
    // The presets differ in other fields, but none of them may accept keyframes or carry a
    // progress origin.
    for (const Policy& preset : { Policy::exactWithIntermediaryFrames(), Policy::exactWithoutIntermediaryFrames(),
             Policy::orderedPreview(), Policy::videoTrack(3) }) {
        EXPECT_FALSE(preset.acceptsKeyframes());
        EXPECT_FALSE(preset.progressOrigin.has_value());
    }
    EXPECT_EQ(Policy::videoTrack(3).videoTrackID(), 3);
    EXPECT_FALSE(Policy::exactWithIntermediaryFrames().videoTrackID().has_value());
    EXPECT_FALSE(Policy::orderedPreview().videoTrackID().has_value());
    // The track number is part of equality, so policies for two different tracks are not
    // interchangeable.
    EXPECT_NE(Policy::videoTrack(3), Policy::videoTrack(4));

    EXPECT_TRUE(Policy::orderedPreview().acquisition.followsDirection());
    EXPECT_TRUE(Policy::Acquisition::orderedWithInitialAcquisition().followsDirection());
    EXPECT_FALSE(Policy::exactWithIntermediaryFrames().acquisition.followsDirection());

    // Changing one field turns the first preset into the second, which proves that they agree in
    // every field that equality compares.
    Policy withoutFrames = Policy::exactWithIntermediaryFrames();
    EXPECT_NE(withoutFrames, Policy::exactWithoutIntermediaryFrames());
    withoutFrames.allowsIntermediaryFrames = false;
    EXPECT_EQ(withoutFrames, Policy::exactWithoutIntermediaryFrames());
}

} // namespace
} // namespace orvan
