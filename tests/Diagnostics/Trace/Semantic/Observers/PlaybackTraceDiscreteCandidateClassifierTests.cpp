/*
 * Checks the pure function that judges a candidate position against a step's origin and direction,
 * and the conversion between its result kinds and their raw strings. A table covers ordinary,
 * borderline and absent input, while a NaN candidate has a test of its own because it can't be
 * compared by equality.
 */
#include "Diagnostics/Trace/Semantic/Observers/PlaybackTraceDiscreteCandidateClassifier.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvan {
namespace {

using Kind = PlaybackTraceDiscreteCandidateKind;
namespace Classifier = PlaybackTraceDiscreteCandidateClassifier;

struct Case {
    std::optional<std::string_view> direction;
    std::optional<double> origin;
    std::optional<double> candidate;
    Kind kind;
    std::optional<double> delta;
};

TEST(DiscreteCandidateClassifier, JudgesACandidateAgainstTheStepsOriginAndDirection)
{
    // The tolerance of 1e-9 is inclusive: a delta of 1e-9 is still samePosition, 2e-9 is not. That
    // check comes before the direction, so a missing direction still gives samePosition. An
    // unknown direction, including "Forward" with a capital, gives unavailable but keeps the
    // delta, here 2.0 - 1.0 = 1.0.
    const Case cases[] = {
        { "forward", std::nullopt, 3.0, Kind::unavailable, std::nullopt },
        { "forward", 3.0, std::nullopt, Kind::unavailable, std::nullopt },
        { "backward", 0.0, 1e-9, Kind::samePosition, 1e-9 },
        { std::nullopt, 0.0, -1e-9, Kind::samePosition, -1e-9 },
        { "forward", 0.0, 2e-9, Kind::expectedDirection, 2e-9 },
        { "backward", 0.0, 2e-9, Kind::wrongDirection, 2e-9 },
        { "backward", 5.0, 4.96, Kind::expectedDirection, 4.96 - 5.0 },
        { "forward", 5.0, 4.96, Kind::wrongDirection, 4.96 - 5.0 },
        { "Forward", 1.0, 2.0, Kind::unavailable, 1.0 },
        { "sideways", 1.0, 2.0, Kind::unavailable, 1.0 },
        { std::nullopt, 1.0, 1.0, Kind::samePosition, 0.0 },
    };
    for (const Case& c : cases) {
        const auto result = Classifier::classify(c.direction, c.origin, c.candidate);
        EXPECT_EQ(result, (PlaybackTraceDiscreteCandidateClassification { c.kind, c.delta }))
            << c.direction.value_or("(none)") << " " << c.origin.value_or(-1) << " -> " << c.candidate.value_or(-1);
    }
}

TEST(DiscreteCandidateClassifier, ANonNumberCandidateIsTheWrongDirectionEitherWay)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::string_view direction : { "forward", "backward" }) {
        // Kind and delta are checked apart, since a NaN delta never equals another NaN and a
        // comparison of whole results would fail.
        const auto result = Classifier::classify(direction, 1.0, nan);
        EXPECT_EQ(result.kind, Kind::wrongDirection);
        ASSERT_TRUE(result.delta);
        EXPECT_TRUE(std::isnan(*result.delta));
    }
}

TEST(DiscreteCandidateClassifier, KindsReadBackOnlyFromTheirExactRawValues)
{
    EXPECT_EQ(playbackTraceDiscreteCandidateKind("samePosition"), Kind::samePosition);
    EXPECT_EQ(playbackTraceDiscreteCandidateKind("SamePosition"), std::nullopt);
    EXPECT_EQ(rawValue(Kind::wrongDirection), "wrongDirection");
}

} // namespace
} // namespace orvan
