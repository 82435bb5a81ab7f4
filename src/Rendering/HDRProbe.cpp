/*
 * Formats one line of HDR measurements and decides from the environment whether the probe is on.
 * Only the exact value "1" enables it; unset, "true" or "01" leave it off.
 */
#include "Rendering/HDRProbe.hpp"

#include "Rendering/ShaderNumberText.hpp"

#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace orvan {

namespace {

// The shortest text that reads back as the same float, "1000.0" for 1000.
std::string floatText(float value)
{
    std::array<char, 64> buffer {};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    std::string text(buffer.data(), result.ptr);
    // Whole numbers such as "1000" gain ".0"; "1e+10" is kept for its e, "inf" and "nan" for their
    // n.
    if (text.find_first_of(".eEn") == std::string::npos)
        text += ".0";
    return text;
}

} // namespace

bool HDRProbe::isEnabled()
{
    // Read once, on the first call; later changes to the environment have no effect in this
    // process.
    static const bool enabled = isEnabled(std::getenv("ORVAN_HDR_PROBE"));
    return enabled;
}

bool HDRProbe::isEnabled(const char* environmentValue)
{
    return environmentValue && std::strcmp(environmentValue, "1") == 0;
}

std::string HDRProbe::line(float peakNits, double headroom, int redBits, bool viewWantsExtended, bool layerWantsExtended,
    float patchRed)
{
    return "Orvan HDR peak=" + floatText(peakNits) + " headroom=" + shaderNumberText(headroom)
        + " bits=" + std::to_string(redBits) + " view=" + (viewWantsExtended ? "true" : "false")
        + " layer=" + (layerWantsExtended ? "true" : "false") + " patch=" + floatText(patchRed);
}

} // namespace orvan
