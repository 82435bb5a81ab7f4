#pragma once

#include "Rendering/Colour/DisplayLookupInput.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace orvan {

// The contents of the 17 x 17 x 17 colour lookup: for blue, then green,
// then red (fastest) grid points k/16 of the input colour space, the same
// colour in the display's profile, as red, green, blue and 1.0.
struct DisplayColorLookupTable {
    // None when a profile cannot be read or a colour cannot be converted.
    static std::optional<std::vector<float>> build(DisplayLookupInput input, const std::vector<std::uint8_t>& displayICC);
};

} // namespace orvan
