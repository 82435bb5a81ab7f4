/*
 * Derives a display's colour description from its ICC bytes. resolve chooses the display whose
 * bytes count and passes them to fromICC, which starts from a result named sRGB without data and
 * fills it in once the bytes open as an RGB profile. sameICCData compares two such results by
 * their bytes alone, whatever their names or gamut flags.
 */
#include "Rendering/Colour/DisplayColorProfile.hpp"

#include "Rendering/Colour/LittleCMSProfiles.hpp"

#include <lcms2.h>

#include <array>
#include <cmath>

namespace orvan {

namespace {

constexpr const char* sRGBName = "sRGB IEC61966-2.1";
// Display P3 and Adobe RGB enclose about 1.36 times the chromaticity area
// of sRGB; a profile a few percent off sRGB is not wide.
constexpr double wideGamutAreaRatio = 1.2;

// The area of the triangle of the profile's primaries in xy chromaticity.
std::optional<double> primariesArea(cmsHPROFILE profile)
{
    auto xyz = LittleCMS::Profile(cmsCreateXYZProfile());
    if (!xyz)
        return std::nullopt;
    auto transform = LittleCMS::Transform(cmsCreateTransform(profile, TYPE_RGB_DBL, xyz.get(), TYPE_XYZ_DBL,
        INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
    if (!transform)
        return std::nullopt;
    // Full red, green and blue as three pixels, converted in one call; measured then holds X, Y, Z
    // for each in turn.
    const std::array<double, 9> primaries { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
    std::array<double, 9> measured {};
    cmsDoTransform(transform.get(), primaries.data(), measured.data(), 3);
    std::array<double, 6> xy {};
    for (std::size_t index = 0; index < 3; ++index) {
        // Chromaticity divides by this sum, so a primary without a positive, finite one has no
        // place in the diagram.
        const double sum = measured[index * 3] + measured[index * 3 + 1] + measured[index * 3 + 2];
        if (!std::isfinite(sum) || sum <= 0)
            return std::nullopt;
        xy[index * 2] = measured[index * 3] / sum;
        xy[index * 2 + 1] = measured[index * 3 + 1] / sum;
    }
    // Half the cross product of two edges; the absolute value makes the corners' winding
    // irrelevant. Corners (0.64, 0.33), (0.30, 0.60) and (0.15, 0.06) give about 0.112.
    return std::abs((xy[2] - xy[0]) * (xy[5] - xy[1]) - (xy[4] - xy[0]) * (xy[3] - xy[1])) / 2;
}

bool isWideGamut(cmsHPROFILE profile)
{
    auto reference = LittleCMS::Profile(cmsCreate_sRGBProfile());
    const auto area = primariesArea(profile);
    // sRGB is measured by the same route instead of using a fixed area, so any white point
    // adaptation affects both sides of the ratio.
    const auto sRGBArea = reference ? primariesArea(reference.get()) : std::nullopt;
    // If either area cannot be measured, the profile counts as not wide.
    return area && sRGBArea && *sRGBArea > 0 && *area / *sRGBArea >= wideGamutAreaRatio;
}

std::string description(cmsHPROFILE profile)
{
    std::array<char, 256> text {};
    const auto length = cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text.data(),
        static_cast<cmsUInt32Number>(text.size()));
    if (length == 0)
        return {};
    return std::string(text.data());
}

} // namespace

DisplayColorProfile DisplayColorProfile::fromICC(const std::optional<std::vector<std::uint8_t>>& icc)
{
    DisplayColorProfile result;
    result.localizedName = sRGBName;
    if (!icc || icc->empty())
        return result;
    auto profile = LittleCMS::Profile(cmsOpenProfileFromMem(icc->data(), static_cast<cmsUInt32Number>(icc->size())));
    if (!profile || cmsGetColorSpace(profile.get()) != cmsSigRgbData)
        return result;
    // Stored only after the checks, so data in a result from here has opened as RGB; unusable
    // bytes leave it empty.
    result.iccData = icc;
    result.wideGamut = isWideGamut(profile.get());
    if (auto name = description(profile.get()); !name.empty())
        result.localizedName = std::move(name);
    return result;
}

std::optional<DisplayColorProfile> DisplayColorProfile::resolve(const std::optional<DisplayDescription>& screen,
    const Displays& displays)
{
    if (!screen)
        return std::nullopt;
    // Mirrored displays show one desktop, so the profile comes from the display chosen for the
    // whole set. If that display is not found the answer is none, not the screen's own profile. An
    // id of 0 skips the mirror lookup.
    if (screen->id != 0 && displays.isInMirrorSet(screen->id)) {
        const auto display = displays.display(sharedDesktopDisplayID(screen->id, displays));
        if (!display)
            return std::nullopt;
        return fromICC(display->iccProfile);
    }
    return fromICC(screen->iccProfile);
}

bool sameICCData(const std::optional<DisplayColorProfile>& a, const std::optional<DisplayColorProfile>& b)
{
    const auto* left = a && a->iccData ? &*a->iccData : nullptr;
    const auto* right = b && b->iccData ? &*b->iccData : nullptr;
    // A missing profile and a profile without data both give null here, so they equal each other
    // and differ from one with data.
    if (!left || !right)
        return left == right;
    return *left == *right;
}

} // namespace orvan
