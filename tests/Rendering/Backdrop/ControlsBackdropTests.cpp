// The controls backdrop's arithmetic without a GL context: the Gaussian
// table, the band and blur geometry, the tone values and the fade rule.
#include "NonNumberValues.hpp"
#include "Rendering/Backdrop/Blur/ControlsGaussianKernel.hpp"
#include "Rendering/Backdrop/ControlsBackdropAlpha.hpp"
#include "Rendering/Backdrop/ControlsBackdropLayout.hpp"
#include "Rendering/Backdrop/ControlsBackdropTone.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvan {
namespace {

using test::infinity;
using test::nan;

// Checks the backdrop's numbers by comparing each result with a value worked out by hand or
// recomputed in the test. The kernel tests rebuild the Gaussian from its tap count and spacing and
// compare the folded offsets and weights. The layout tests feed view sizes, scales and radii
// through one factory, which yields either a geometry or nothing, so they cover both refusal and
// clamping. The tone and alpha tests do the same for levels and for a sequence of fade requests,
// where each accepted value becomes the starting point of the next step.
double totalWeight(const ControlsGaussianKernel& kernel)
{
    double total = kernel.centerWeight;
    for (int pair = 0; pair < kernel.pairCount; ++pair)
        total += 2.0 * kernel.weight(pair);
    return total;
}

// Taps on one side number 1.5 times the radius, rounded up and capped at 64, and two neighbouring
// taps share one read. Radius 5 gives ceil(7.5) = 8 taps and 4 pairs; radius 2 gives 3 taps and 2
// pairs, the last holding a single tap. Radius 50 gives 75, capped to 64, so 32 pairs, the same as
// radius 1000.
TEST(ControlsGaussianKernel, FoldsTheTapsIntoNormalisedPairs)
{
    const std::vector<std::pair<double, int>> cases {
        { 50, 32 },
        { 1000, 32 },
        { 0.3, 1 },
        { 1, 1 },
        { 2, 2 },
        { 5, 4 },
        { 0, 0 },
        { -3, 0 },
        { nan, 0 },
        { infinity, 0 },
    };
    for (const auto& [radius, pairs] : cases) {
        const ControlsGaussianKernel kernel(radius);
        EXPECT_EQ(kernel.pairCount, pairs) << "radius " << radius;
        // Also holds for the radii without pairs: the centre weight alone must then be 1, so a
        // zero, negative or non-finite radius leaves the picture's brightness unchanged.
        EXPECT_NEAR(totalWeight(kernel), 1.0, 1e-5) << "radius " << radius;
        for (int pair = 0; pair < kernel.pairCount; ++pair) {
            // Each read lies between its two taps, a little nearer the inner one.
            const double spacing = std::ceil(1.5 * radius) / std::min(std::ceil(1.5 * radius), 64.0);
            // The lower bound is reached when the last pair has one tap. Radius 2 puts its third
            // tap in pair 1, read at exactly 3 texels, hence the small tolerance.
            EXPECT_GE(kernel.offset(pair), spacing * (2 * pair + 1) - 1e-4) << "radius " << radius;
            EXPECT_LE(kernel.offset(pair), spacing * (2 * pair + 2) + 1e-4) << "radius " << radius;
        }
    }
}

TEST(ControlsGaussianKernel, LargeRadiusSpreadsSixtyFourTapsOverOneAndAHalfRadii)
{
    const ControlsGaussianKernel kernel(50); // 75 taps, spacing 75/64
    const double spacing = 75.0 / 64.0;
    const double sigma = 25;
    std::vector<double> weights;
    double sum = 0;
    for (int i = 1; i <= 64; ++i) {
        // Sigma is half the radius. The entry at index i - 1 belongs to tap i, so the last pair,
        // 31, is made of taps 63 and 64 at indices 62 and 63.
        weights.push_back(std::exp(-std::pow(i * spacing / sigma, 2) / 2));
        sum += weights.back();
    }
    // The centre tap counts once with weight 1 before normalising, and every other tap appears on
    // both sides.
    const double norm = 2 * sum + 1;
    EXPECT_FLOAT_EQ(kernel.centerWeight, static_cast<float>(1 / norm));
    const double a = weights[62];
    const double b = weights[63];
    // One linearly filtered read between two taps returns both in the ratio of their weights if it
    // sits b / (a + b) of the way from the inner tap to the outer one; its weight is then the sum
    // of the two.
    EXPECT_FLOAT_EQ(kernel.offset(31), static_cast<float>(spacing * (63 + b / (a + b))));
    EXPECT_FLOAT_EQ(kernel.weight(31), static_cast<float>((a + b) / norm));
}

TEST(ControlsGaussianKernel, TinyRadiusIsOneReadOneTexelAway)
{
    const ControlsGaussianKernel kernel(0.3); // σ 0.15, one tap
    // The weight is exp(-22.2), about 2e-10, so the centre keeps practically everything. With no
    // second tap to lean towards, the read stays on its own tap at 1.0.
    const double w = std::exp(-std::pow(1 / 0.15, 2) / 2);
    EXPECT_FLOAT_EQ(kernel.offset(0), 1.0f);
    EXPECT_FLOAT_EQ(kernel.weight(0), static_cast<float>(w / (2 * w + 1)));
}

ControlsBackdropSettings radii(double top, double bottom)
{
    ControlsBackdropSettings settings;
    settings.topBlurRadius = top;
    settings.bottomBlurRadius = bottom;
    return settings;
}

TEST(ControlsBackdropLayout, EqualRadiiBlurOnceAtReducedResolution)
{
    const auto layout = ControlsBackdropLayout::make(1280, 720, 1, 1, radii(20, 20));
    ASSERT_TRUE(layout);
    EXPECT_FALSE(layout->hasTwoRadii);
    EXPECT_EQ(layout->maximumRadius, 20);
    EXPECT_EQ(layout->band, 60);
    EXPECT_EQ(layout->downsampleFactor, 2) << "a third of the radius, at most twice the backing scale";
    EXPECT_EQ(layout->margin, 32); // 1.5 × 20 + 2
    // The 60 band rows plus 32 margin rows above them, which give the blur real picture to read
    // past the band's upper edge.
    EXPECT_EQ(layout->rows, 92);
    EXPECT_FLOAT_EQ(layout->sourceFraction, 92.0f / 720.0f);
    // The full width and the 92 rows, each divided by the factor 2.
    EXPECT_EQ(layout->blurSize, (ControlsBackdropLayout::Size { 640, 46 }));
}

TEST(ControlsBackdropLayout, RadiiDecideWhatIsBlurredAndHow)
{
    struct Case {
        const char* name;
        double top;
        double bottom;
        double scale;
        bool blurs;
        bool twoRadii;
        double factor;
    };
    // A radius of 0 does not take part in choosing the factor and does not count as a second
    // radius. With 4.5 and 40 the smaller gives 4.5 / 3 = 1.5, below the cap of 2; at backing
    // scale 2 the cap rises to 4.
    const std::vector<Case> cases {
        { "both zero: sharp band", 0, 0, 1, false, false, 1 },
        { "sharp top, blurred bottom", 0, 40, 1, true, false, 2 },
        { "two radii: the smaller sets the factor", 4.5, 40, 1, true, true, 1.5 },
        { "backing scale 2", 20, 40, 2, true, true, 4 },
        { "not-a-number radius counts as 0", nan, 40, 1, true, false, 2 },
        { "negative radius counts as 0", -10, -1, 1, false, false, 1 },
    };
    for (const auto& entry : cases) {
        const auto layout = ControlsBackdropLayout::make(1280, 720, entry.scale, 1, radii(entry.top, entry.bottom));
        ASSERT_TRUE(layout) << entry.name;
        EXPECT_EQ(layout->blurs(), entry.blurs) << entry.name;
        EXPECT_EQ(layout->hasTwoRadii, entry.twoRadii) << entry.name;
        EXPECT_DOUBLE_EQ(layout->downsampleFactor, entry.factor) << entry.name;
    }
    const auto both = ControlsBackdropLayout::make(1280, 720, 1, 1, radii(0, 0));
    // A sharp band keeps one spare row, not the 2 that 1.5 × radius + 2 would give at radius 0.
    EXPECT_EQ(both->margin, 1);
}

TEST(ControlsBackdropLayout, NothingIsDrawnWhenTheLetterboxBarReachesTheBand)
{
    // A 960-pixel view with a 60-pixel band: a frame scaled to 7/8 of the
    // height leaves bars of exactly 60 pixels.
    EXPECT_FALSE(ControlsBackdropLayout::make(1280, 960, 1, 0.875f, radii(20, 40)));
    EXPECT_FALSE(ControlsBackdropLayout::make(1280, 960, 1, 0.5f, radii(20, 40)));
    // Bars of 30 pixels cover half the band, so there is still picture to blur.
    EXPECT_TRUE(ControlsBackdropLayout::make(1280, 960, 1, 0.9375f, radii(20, 40)));
    EXPECT_FALSE(ControlsBackdropLayout::make(0, 960, 1, 1, radii(20, 40)));
}

TEST(ControlsBackdropLayout, ViewShorterThanTheBandIsAllBand)
{
    const auto layout = ControlsBackdropLayout::make(300, 40, 1, 1, radii(20, 40));
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->band, 40);
    // No rows are left above the band, so the margin shrinks from 62 to 0 and the whole picture is
    // the source.
    EXPECT_EQ(layout->margin, 0);
    EXPECT_EQ(layout->rows, 40);
    EXPECT_FLOAT_EQ(layout->sourceFraction, 1.0f);
}

TEST(ControlsBackdropLayout, PolicyValuesOutsideTheViewAreRefusedOrClampedBeforeBecomingPixels)
{
    const auto strip = [](double height) {
        auto settings = radii(20, 40);
        settings.stripHeight = height;
        return ControlsBackdropLayout::make(1280, 720, 1, 1, settings);
    };
    EXPECT_FALSE(strip(nan));
    EXPECT_FALSE(strip(-60));
    EXPECT_FALSE(strip(-infinity));
    // Too large a height is cut to the view, while a negative or not-a-number one yields no
    // layout. The value 3e9 does not fit a 32-bit int, so the limit has to apply before the
    // conversion to pixels.
    EXPECT_EQ(strip(infinity)->band, 720);
    EXPECT_EQ(strip(1e300)->band, 720);
    EXPECT_EQ(strip(3e9)->band, 720);

    for (const double huge : { infinity, 1e300, 3e9 }) {
        const auto layout = ControlsBackdropLayout::make(1280, 720, 1, 1, radii(huge, huge));
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->maximumRadius, 1280) << "at most the view's largest extent";
        // The radius would ask for 1.5 × 1280 + 2 = 1922 rows, but only 720 - 60 = 660 lie above
        // the band.
        EXPECT_EQ(layout->margin, 660);
        EXPECT_EQ(layout->blurSize, (ControlsBackdropLayout::Size { 640, 360 }));
    }
    for (const double scale : { nan, 0.0, -2.0, infinity }) {
        const auto layout = ControlsBackdropLayout::make(1280, 720, scale, 1, radii(20, 40));
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->band, 60) << "an unusable backing scale counts as 1";
    }
}

TEST(ControlsBackdropLayout, LiveResizeKeepsTheBlurSurfaceSize)
{
    const ControlsBackdropLayout::Size kept { 500, 40 };
    // A kept size wins over the computed one, while an empty size counts as none. Radius 40 then
    // gives a margin of 62, 122 rows and, halved, 61.
    EXPECT_EQ(ControlsBackdropLayout::make(1280, 720, 1, 1, radii(20, 40), kept)->blurSize, kept);
    EXPECT_EQ(ControlsBackdropLayout::make(1280, 720, 1, 1, radii(20, 40), ControlsBackdropLayout::Size {})->blurSize,
        (ControlsBackdropLayout::Size { 640, 61 }));
}

TEST(ControlsBackdropTone, LevelsBecomeLiftsAndReductionsWithinTheirKnees)
{
    const auto defaults = ControlsBackdropTone::make({});
    EXPECT_EQ(defaults, (ControlsBackdropTone { 0.3f, 0.55f, static_cast<float>(2.0 / 255), static_cast<float>(8.0 / 255), static_cast<float>(1 - 240.0 / 255), static_cast<float>(1 - 208.0 / 255) }));

    ControlsBackdropSettings extreme;
    extreme.shadowLiftKnee = 0.9; // above the highlight knee
    extreme.bottomBlackLevel = 250;
    extreme.topBlackLevel = nan;
    extreme.bottomWhiteLevel = -100;
    extreme.topWhiteLevel = 300;
    // The shadow knee is cut to the highlight knee, 0.55. Level 250 would lift by 0.98 but stops
    // at that knee, and a white level of -100 can take away no more than 1 - 0.55 = 0.45. Level
    // 300 and the not-a-number level change nothing.
    const auto tone = ControlsBackdropTone::make(extreme);
    EXPECT_FLOAT_EQ(tone.shadowKnee, 0.55f);
    EXPECT_FLOAT_EQ(tone.bottomBlackLift, 0.55f);
    EXPECT_FLOAT_EQ(tone.topBlackLift, 0.0f);
    EXPECT_FLOAT_EQ(tone.bottomWhiteReduction, 0.45f);
    EXPECT_FLOAT_EQ(tone.topWhiteReduction, 0.0f);

    ControlsBackdropSettings unknown;
    unknown.highlightCompressionKnee = nan;
    unknown.shadowLiftKnee = nan;
    const auto fallback = ControlsBackdropTone::make(unknown);
    EXPECT_EQ(fallback.shadowKnee, 0.0f);
    EXPECT_EQ(fallback.highlightKnee, 0.0f);
    EXPECT_EQ(fallback.bottomBlackLift, 0.0f);
    // With the highlight knee at 0 a reduction may go up to 1, so the default one survives,
    // whereas the black lift is limited by a shadow knee of 0.
    EXPECT_EQ(fallback.bottomWhiteReduction, defaults.bottomWhiteReduction);
}

TEST(ControlsBackdropAlpha, SmallStepsAwayFromTheEndsDoNotRedraw)
{
    double stored = 0;
    // The order matters, since each step is judged against the last accepted value. 0.501 is too
    // close to 0.5, but 0.503 is taken because 0.501 was never stored. Leaving 1 or 0 counts
    // however small the step, so 0.999 and 0.0005 are accepted, and -1 after a stored 0 clamps to
    // the same 0.
    const std::vector<std::pair<double, std::optional<double>>> steps {
        { 0.5, 0.5 },
        { 0.501, std::nullopt },
        { 0.503, 0.503 },
        { 1.0000001, 1.0 },
        { 1.0, std::nullopt },
        { 0.999, 0.999 },
        { nan, 0.0 },
        { -1, std::nullopt },
        { 0.0005, 0.0005 },
    };
    for (const auto& [requested, expected] : steps) {
        const auto update = ControlsBackdropAlpha::update(stored, requested);
        EXPECT_EQ(update, expected) << "after " << stored << ", " << requested;
        if (update)
            stored = *update;
    }
}

} // namespace
} // namespace orvan
