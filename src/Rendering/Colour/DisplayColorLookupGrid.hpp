#pragma once

#include <cstdint>
#include <string>

namespace orvan {

// The 3D colour lookup the video views sample a display-coded colour
// through: 17 points per axis, and the sampling that puts grid point k
// (value k/16) on the centre of texel k.
struct DisplayColorLookupGrid {
    static constexpr std::int32_t size = 17;
    static constexpr double offset = 1.0 / 34.0;
    static constexpr double scale = 1.0 - 2.0 * offset;
    // Floats in one lookup: size³ entries of red, green, blue, alpha.
    static constexpr std::size_t floatCount = static_cast<std::size_t>(size) * size * size * 4;

    // The GLSL text of `vec3 displayRGB(vec3)` and its sampler "lookup".
    static const std::string& shader();
};

} // namespace orvan
