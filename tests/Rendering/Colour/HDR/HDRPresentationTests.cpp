// The intensity roll-off endpoints, the program texts and the probe line.
#include "HDRPresentationReference.hpp"
#include "Rendering/Colour/DisplayColorLookupGrid.hpp"
#include "Rendering/Colour/HDR/HDRPresentation.hpp"
#include "Rendering/Colour/HDR/HDRProbe.hpp"
#include "Rendering/Drawing/Shaders/ShaderNumberText.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvan {
namespace {

using test::HDRPresentationReference;

// Where the roll-off puts the content peak: one third of the span above the
// knee.
double mappedPeak(const HDRPresentation::EETF& eetf)
{
    // If the knee equals the peak the span is zero and the result is the peak itself.
    return eetf.kneePQ + (static_cast<double>(eetf.peakPQ) - eetf.kneePQ) / 3;
}

TEST(HDRPresentationEETF, MapsTheContentPeakOntoWhatTheScreenShows)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float peakNits;
        float headroom;
        double peak; // nits after clamping
        double target; // nits the peak lands on
    };
    // The peak is clamped to 203 to 10000 nits, and a NaN peak counts as 203. The target is the
    // smaller of that peak and 203 times the headroom, where a headroom below 1 or NaN counts as
    // 1. Headroom 2 gives 406; headroom 8 would allow 1624, so a 1000 nit peak stays at 1000.
    const Case cases[] = {
        { "below reference white, headroom below 1", 150, 0.8f, 203, 203 },
        { "4000 nits on a screen with headroom 2", 4000, 2, 4000, 406 },
        { "beyond the PQ range", 20000, 2, 10000, 406 },
        { "more headroom than content", 1000, 8, 1000, 1000 },
        { "no peak known", nan, 2, 203, 203 },
        { "no headroom known", 1000, nan, 1000, 203 },
    };
    for (const auto& test : cases) {
        const HDRPresentation::EETF eetf(test.peakNits, test.headroom);
        EXPECT_NEAR(eetf.peakPQ, HDRPresentationReference::pq(test.peak), 1e-6) << test.name;
        EXPECT_NEAR(mappedPeak(eetf), HDRPresentationReference::pq(test.target), 1e-6) << test.name;
        // A peak that maps onto itself satisfies the one-third rule only if the knee lies at the
        // peak.
        if (test.peak == test.target) {
            EXPECT_FLOAT_EQ(eetf.kneePQ, eetf.peakPQ) << test.name << ": nothing is compressed";
        }
    }
}

TEST(HDRPresentationText, WritesNumbersInTheirShortestExactForm)
{
    // Whole numbers keep a decimal point because GLSL reads a bare 203 as an integer.
    EXPECT_EQ(shaderNumberText(203), "203.0");
    EXPECT_EQ(shaderNumberText(0.36), "0.36");
    // The values are 16/17 and 1/34. Applied as scale and then offset, they take 0 and 1 to the
    // centres of the first and last of 17 texels.
    EXPECT_EQ(shaderNumberText(DisplayColorLookupGrid::scale), "0.9411764705882353");
    EXPECT_EQ(shaderNumberText(DisplayColorLookupGrid::offset), "0.029411764705882353");
    EXPECT_EQ(shaderNumberText(1e-10), "1.0e-10");

    const auto& fragment = HDRPresentation::fragment();
    EXPECT_EQ(fragment.find("#version"), std::string::npos) << "legacy GLSL has no version line";
    EXPECT_NE(HDRPresentation::functions().find(DisplayColorLookupGrid::shader() + "\n"), std::string::npos);
    EXPECT_NE(fragment.find("0.36"), std::string::npos);
    EXPECT_NE(fragment.find("203.0"), std::string::npos);
}

TEST(HDRProbe, IsOnOnlyForExactlyOne)
{
    EXPECT_TRUE(HDRProbe::isEnabled("1"));
    // Null is what getenv returns for a variable that is not set.
    EXPECT_FALSE(HDRProbe::isEnabled(nullptr));
    EXPECT_FALSE(HDRProbe::isEnabled("true"));
    EXPECT_FALSE(HDRProbe::isEnabled("1 "));
    // 0.5 has an exact binary form, so the float prints without stray digits.
    EXPECT_EQ(HDRProbe::line(1000, 1, 16, true, false, 0.5f),
        "Orvan HDR peak=1000.0 headroom=1.0 bits=16 view=true layer=false patch=0.5");
}

} // namespace
} // namespace orvan
