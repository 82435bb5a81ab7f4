/*
 * Assembles, once, the GLSL that reads the lookup: 0 maps to 1/34 and 1 to 33/34, the centres of
 * the outermost texels, so filtering stays between grid points.
 */
#include "Rendering/Colour/DisplayColorLookupGrid.hpp"

#include "Rendering/Drawing/Shaders/ShaderNumberText.hpp"

namespace orvan {

const std::string& DisplayColorLookupGrid::shader()
{
    static const std::string text = "uniform sampler3D lookup;\n"
                                    "vec3 displayRGB(vec3 rgb) {\n"
                                    "    vec3 coordinate = clamp(rgb, 0.0, 1.0) * "
        + shaderNumberText(scale) + " + " + shaderNumberText(offset)
        + ";\n"
          "    return texture3D(lookup, coordinate).rgb;\n"
          "}\n";
    return text;
}

} // namespace orvan
