#pragma once

#include "Rendering/Colour/DisplayColorProfile.hpp"

#include <optional>

namespace orvan {

// The colour space the colour lookup's input coordinates are coded in:
// display P3 only for extended-range output on a wide-gamut display.
enum class DisplayLookupInput {
    sRGB,
    displayP3,
};

inline DisplayLookupInput displayLookupInput(bool extended, const std::optional<DisplayColorProfile>& profile)
{
    return extended && profile && profile->wideGamut ? DisplayLookupInput::displayP3 : DisplayLookupInput::sRGB;
}

} // namespace orvan
