// The display's colour profile and the colour lookup built from it.
#include "ColourProfileTestSupport.hpp"
#include "Rendering/Colour/ColorLookupState.hpp"
#include "Rendering/Colour/DisplayColorLookupGrid.hpp"
#include "Rendering/Colour/DisplayColorLookupTable.hpp"
#include "Rendering/Colour/DisplayColorProfile.hpp"
#include "Rendering/Colour/DisplayLookupInput.hpp"

#include <gtest/gtest.h>

#include <memory>

#include <cmath>

namespace orvan {
namespace {

using namespace orvan::test;

// Tests the path from a display's ICC bytes to the lookup used for drawing: reading a profile,
// picking the one that applies to a display, choosing the input space, building the table and
// deciding when a draw has to rebuild it. Profiles are generated in memory, so the expected
// colours follow from known primaries. Table checks go through one index helper that fixes the
// layout: red varies fastest, then green, then blue, with four floats per entry.
float entry(const std::vector<float>& table, int r, int g, int b, int channel)
{
    return table[static_cast<std::size_t>(((b * 17 + g) * 17 + r) * 4 + channel)];
}

TEST(DisplayColorLookupTable, AnIdentityProfileGivesTheGridBack)
{
    const auto table = DisplayColorLookupTable::build(DisplayLookupInput::sRGB, sRGBProfileBytes());
    ASSERT_TRUE(table);
    // 17 × 17 × 17 entries of four floats make 19652.
    ASSERT_EQ(table->size(), DisplayColorLookupGrid::floatCount);
    // Collects the largest deviation over the whole grid, so a failure reports one number and not
    // thousands of lines.
    double worst = 0;
    for (int b = 0; b < 17; ++b)
        for (int g = 0; g < 17; ++g)
            for (int r = 0; r < 17; ++r) {
                const int grid[3] = { r, g, b };
                for (int channel = 0; channel < 3; ++channel)
                    worst = std::max(worst, std::abs(entry(*table, r, g, b, channel) - grid[channel] / 16.0));
                // The fourth float is padding for the RGBA texture and has to be exactly 1.
                ASSERT_EQ(entry(*table, r, g, b, 3), 1.0f);
            }
    // ICC stores colorants in 16.16 fixed point: well within an 8-bit step.
    EXPECT_LT(worst, 5e-4);
}

TEST(DisplayColorLookupTable, ConvertsIntoAWideGamutDisplay)
{
    const auto table = DisplayColorLookupTable::build(DisplayLookupInput::sRGB, displayP3ProfileBytes());
    ASSERT_TRUE(table);
    // sRGB red inside Display P3: the known coordinates of the smaller gamut.
    EXPECT_NEAR(entry(*table, 16, 0, 0, 0), 0.9175, 0.003);
    // A pure sRGB red needs some green and blue in the wider space; a table that skipped the
    // conversion would give 1, 0, 0 here.
    EXPECT_NEAR(entry(*table, 16, 0, 0, 1), 0.2003, 0.003);
    EXPECT_NEAR(entry(*table, 16, 0, 0, 2), 0.1387, 0.003);
    // White and black stay where they are.
    EXPECT_NEAR(entry(*table, 16, 16, 16, 1), 1.0, 1e-3);
    EXPECT_NEAR(entry(*table, 0, 0, 0, 2), 0.0, 1e-3);
    // P3 input into a P3 display is the identity again.
    const auto same = DisplayColorLookupTable::build(DisplayLookupInput::displayP3, displayP3ProfileBytes());
    ASSERT_TRUE(same);
    EXPECT_NEAR(entry(*same, 16, 0, 0, 0), 1.0, 1e-3);
    EXPECT_NEAR(entry(*same, 16, 0, 0, 1), 0.0, 1e-3);
}

TEST(DisplayColorLookupTable, UnreadableProfilesGiveNoLookup)
{
    // Empty input, bytes that are no profile and a valid profile of the wrong colour space all
    // have to end in an empty result and not in a table.
    EXPECT_FALSE(DisplayColorLookupTable::build(DisplayLookupInput::sRGB, {}));
    EXPECT_FALSE(DisplayColorLookupTable::build(DisplayLookupInput::sRGB, { 'n', 'o', 't', ' ', 'I', 'C', 'C' }));
    // The profile copies the curve; the curve stays ours to free.
    const std::unique_ptr<cmsToneCurve, void (*)(cmsToneCurve*)> curve(cmsBuildGamma(nullptr, 2.2), cmsFreeToneCurve);
    auto gray = iccBytes(LittleCMS::Profile(cmsCreateGrayProfile(cmsD50_xyY(), curve.get())));
    EXPECT_FALSE(DisplayColorLookupTable::build(DisplayLookupInput::sRGB, gray)) << "not an RGB display";
}

TEST(DisplayColorProfile, ReadsTheICCBytesOfAnRGBProfileOnly)
{
    const auto none = DisplayColorProfile::fromICC(std::nullopt);
    EXPECT_FALSE(none.iccData);
    EXPECT_FALSE(none.wideGamut);
    // Without data the profile still carries a name, that of the sRGB standard it stands in for.
    EXPECT_EQ(none.localizedName, "sRGB IEC61966-2.1");

    const auto junk = DisplayColorProfile::fromICC(std::vector<std::uint8_t> { 1, 2, 3 });
    // Unreadable bytes are dropped, so later code sees the same absent data as for a display that
    // published none.
    EXPECT_FALSE(junk.iccData);

    const auto standard = DisplayColorProfile::fromICC(sRGBProfileBytes());
    ASSERT_TRUE(standard.iccData);
    EXPECT_FALSE(standard.wideGamut);

    const auto wide = DisplayColorProfile::fromICC(displayP3ProfileBytes());
    ASSERT_TRUE(wide.iccData);
    EXPECT_TRUE(wide.wideGamut);
}

// Passing no ICC bytes describes a display that publishes no profile.
DisplayDescription display(std::uint32_t id, DisplayGeometry geometry, std::optional<std::vector<std::uint8_t>> icc)
{
    DisplayDescription description;
    description.id = id;
    description.name = "screen-" + std::to_string(id);
    description.geometry = geometry;
    description.iccProfile = std::move(icc);
    return description;
}

TEST(DisplayColorProfile, AMirroredDisplayTakesTheColourOfItsMirrorSetsPrimary)
{
    // Displays 1 and 3 cover the same rectangle and so form a mirror set with 1 as its primary.
    // Display 2 lies beside them and stands alone.
    const DisplayList displays({
        display(1, { 0, 0, 1920, 1080 }, displayP3ProfileBytes()),
        display(2, { 1920, 0, 1280, 720 }, std::nullopt),
        display(3, { 0, 0, 1920, 1080 }, sRGBProfileBytes()),
    });
    // No display gives no profile at all, unlike a known display without ICC bytes, which gives a
    // profile with empty data.
    EXPECT_FALSE(DisplayColorProfile::resolve(std::nullopt, displays));

    const auto mirrored = DisplayColorProfile::resolve(displays.display(3), displays);
    ASSERT_TRUE(mirrored);
    // Display 3 has an sRGB profile of its own, which must lose to the primary's Display P3.
    EXPECT_EQ(mirrored->iccData, displayP3ProfileBytes());
    EXPECT_TRUE(mirrored->wideGamut);

    const auto alone = DisplayColorProfile::resolve(displays.display(2), displays);
    ASSERT_TRUE(alone);
    EXPECT_FALSE(alone->iccData) << "a display without a published profile is sRGB";

    EXPECT_EQ(displays.mirrorsDisplay(3), 1u);
    // 0 means that the display mirrors no other, which is also the answer for the primary itself,
    // so display ids in use must not be 0.
    EXPECT_EQ(displays.mirrorsDisplay(1), 0u);
    EXPECT_FALSE(displays.isInMirrorSet(2));
}

TEST(DisplayColorProfile, ComparesByICCBytes)
{
    const auto p3 = DisplayColorProfile::fromICC(displayP3ProfileBytes());
    auto renamed = p3;
    renamed.localizedName = "another display, same profile";
    const auto plain = DisplayColorProfile::fromICC(std::nullopt);
    EXPECT_TRUE(sameICCData(std::nullopt, std::nullopt));
    EXPECT_TRUE(sameICCData(std::nullopt, plain)) << "a profile without data has absent data";
    // The name takes no part in the comparison; moving to another display with identical bytes
    // counts as no change.
    EXPECT_TRUE(sameICCData(p3, renamed));
    EXPECT_FALSE(sameICCData(p3, plain));
    EXPECT_FALSE(sameICCData(p3, DisplayColorProfile::fromICC(sRGBProfileBytes())));
}

TEST(DisplayLookupInput, DisplayP3OnlyForExtendedOutputOnAWideGamutDisplay)
{
    const auto wide = DisplayColorProfile::fromICC(displayP3ProfileBytes());
    const auto narrow = DisplayColorProfile::fromICC(sRGBProfileBytes());
    EXPECT_EQ(displayLookupInput(true, wide), DisplayLookupInput::displayP3);
    EXPECT_EQ(displayLookupInput(false, wide), DisplayLookupInput::sRGB);
    EXPECT_EQ(displayLookupInput(true, narrow), DisplayLookupInput::sRGB);
    // An unknown profile falls back to sRGB even with extended output.
    EXPECT_EQ(displayLookupInput(true, std::nullopt), DisplayLookupInput::sRGB);
}

TEST(ColorLookupState, DecidesWhetherADrawRebuildsTheLookup)
{
    using Input = DisplayLookupInput;
    using Preparation = ColorLookupState::Preparation;
    struct Case {
        ColorLookupState state;
        Input wanted;
        Preparation expected;
    };
    // The first expected flag asks for a rebuild, the second says the present lookup can be used.
    // A failed build is not repeated for the same input, which would otherwise cost a build on
    // each draw, but is tried again once the wanted input changes. An unavailable lookup asks for
    // nothing.
    const Case cases[] = {
        { ColorLookupState::ready(Input::sRGB), Input::sRGB, { false, true } },
        { ColorLookupState::ready(Input::sRGB), Input::displayP3, { true, false } },
        { ColorLookupState::failed(Input::sRGB), Input::sRGB, { false, false } },
        { ColorLookupState::failed(Input::displayP3), Input::sRGB, { true, false } },
        { ColorLookupState::unavailable(), Input::sRGB, { false, false } },
        { ColorLookupState::needsUpload(), Input::displayP3, { true, false } },
    };
    for (const auto& test : cases)
        EXPECT_EQ(test.state.preparationFor(test.wanted), test.expected)
            << static_cast<int>(test.state.kind) << " wanting " << static_cast<int>(test.wanted);
}

} // namespace
} // namespace orvan
