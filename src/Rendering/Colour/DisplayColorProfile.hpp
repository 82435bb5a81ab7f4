#pragma once

#include "Platform/Display/Displays.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvan {

// The colour profile of a display. A display whose session publishes no
// usable RGB profile is taken as sRGB, without ICC data: its pictures are
// drawn unconverted.
struct DisplayColorProfile {
    // Present only for a profile that parses as an RGB display profile.
    std::optional<std::vector<std::uint8_t>> iccData {};
    // The profile's primaries enclose a gamut clearly larger than sRGB's.
    bool wideGamut = false;
    // The profile's own description, for diagnostics.
    std::string localizedName;

    // The profile of a colour space given by its ICC bytes (none: sRGB).
    static DisplayColorProfile fromICC(const std::optional<std::vector<std::uint8_t>>& icc);
    // The profile of the display a screen shows. Inside a mirror set the
    // colour of the set's primary display matters. None without a screen.
    static std::optional<DisplayColorProfile> resolve(const std::optional<DisplayDescription>& screen,
        const Displays& displays);

    bool operator==(const DisplayColorProfile&) const = default;
};

// Whether two optional profiles carry the same ICC bytes (two absent values
// are equal; an absent profile has absent data).
bool sameICCData(const std::optional<DisplayColorProfile>& a, const std::optional<DisplayColorProfile>& b);

} // namespace orvan
