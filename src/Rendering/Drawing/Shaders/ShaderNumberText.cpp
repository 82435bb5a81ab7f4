/*
 * Leaves the digits to DecimalText and only forces the decimal point.
 */
#include "Rendering/Drawing/Shaders/ShaderNumberText.hpp"

#include "Shared/DecimalText.hpp"

namespace orvan {

std::string shaderNumberText(double value)
{
    return DecimalText::shortest(value, DecimalText::Point::always);
}

} // namespace orvan
