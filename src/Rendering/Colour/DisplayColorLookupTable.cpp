/*
 * Samples the conversion from an input colour space to a display's profile at every grid point and
 * returns the floats for a 3D texture. build opens both profiles, makes one transform and converts
 * colour by colour. The result is all or nothing: one component that is not finite discards the
 * table.
 */
#include "Rendering/Colour/DisplayColorLookupTable.hpp"

#include "Rendering/Colour/DisplayColorLookupGrid.hpp"
#include "Rendering/Colour/LittleCMSProfiles.hpp"

#include <cmath>

namespace orvan {

namespace {

LittleCMS::ProfileHandle sourceProfile(DisplayLookupInput input)
{
    if (input == DisplayLookupInput::displayP3)
        return LittleCMS::displayP3();
    return LittleCMS::Profile(cmsCreate_sRGBProfile());
}

} // namespace

std::optional<std::vector<float>> DisplayColorLookupTable::build(DisplayLookupInput input,
    const std::vector<std::uint8_t>& displayICC)
{
    if (displayICC.empty())
        return std::nullopt;
    auto source = sourceProfile(input);
    auto destination = LittleCMS::Profile(
        cmsOpenProfileFromMem(displayICC.data(), static_cast<cmsUInt32Number>(displayICC.size())));
    // The transform writes three doubles per colour, which suits RGB profiles only; a CMYK
    // destination would have four channels.
    if (!source || !destination || cmsGetColorSpace(destination.get()) != cmsSigRgbData)
        return std::nullopt;
    // Unoptimised, so that a display whose profile is the input's own gives
    // the grid back unchanged instead of a resampled approximation.
    auto transform = LittleCMS::Transform(cmsCreateTransform(source.get(), TYPE_RGB_DBL, destination.get(), TYPE_RGB_DBL,
        INTENT_RELATIVE_COLORIMETRIC,
        cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE));
    if (!transform)
        return std::nullopt;

    constexpr int points = DisplayColorLookupGrid::size;
    constexpr double last = points - 1;
    std::vector<float> table(DisplayColorLookupGrid::floatCount, 0.0f);
    std::size_t next = 0;
    // Red is innermost because the shader passes it as the texture's x coordinate, the one that
    // varies fastest in memory. An entry starts at ((blue · 17 + green) · 17 + red) · 4, so red 1,
    // green 2, blue 0 is at 140.
    for (int blue = 0; blue < points; ++blue) {
        for (int green = 0; green < points; ++green) {
            for (int red = 0; red < points; ++red) {
                const double colour[3] = { red / last, green / last, blue / last };
                // Starting from NaN lets the finiteness check catch a colour the transform left
                // unwritten, which zeros would pass off as black.
                double converted[3] = { NAN, NAN, NAN };
                cmsDoTransform(transform.get(), colour, converted, 1);
                for (double component : converted) {
                    if (!std::isfinite(component))
                        return std::nullopt;
                    // The display's colour space has no values outside its
                    // unit cube, as the texture that holds them has none.
                    table[next++] = static_cast<float>(component < 0 ? 0 : component > 1 ? 1
                                                                                         : component);
                }
                // Fills the fourth float of the entry; the shader reads only rgb.
                table[next++] = 1.0f;
            }
        }
    }
    return table;
}

} // namespace orvan
