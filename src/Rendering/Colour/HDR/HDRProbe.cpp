/*
 * Decides once from the environment whether HDR draws are logged, and formats the values of one
 * draw as a single line of key=value pairs.
 */
#include "Rendering/Colour/HDR/HDRProbe.hpp"

#include "Rendering/Drawing/Shaders/ShaderNumberText.hpp"
#include "Shared/DecimalText.hpp"

#include <cstdlib>
#include <cstring>

namespace orvan {

bool HDRProbe::isEnabled()
{
    // The static keeps the first answer, so changing the variable later has no effect.
    static const bool enabled = isEnabled(std::getenv("ORVAN_HDR_PROBE"));
    return enabled;
}

bool HDRProbe::isEnabled(const char* environmentValue)
{
    // The match is exact: an unset variable, an empty value, "true" and "10" all leave the probe
    // off.
    return environmentValue && std::strcmp(environmentValue, "1") == 0;
}

std::string HDRProbe::line(float peakNits, double headroom, int redBits, bool viewWantsExtended, bool layerWantsExtended,
    float patchRed)
{
    return "Orvan HDR peak=" + DecimalText::shortest(peakNits) + " headroom=" + shaderNumberText(headroom)
        + " bits=" + std::to_string(redBits) + " view=" + (viewWantsExtended ? "true" : "false")
        + " layer=" + (layerWantsExtended ? "true" : "false") + " patch=" + DecimalText::shortest(patchRed);
}

} // namespace orvan
