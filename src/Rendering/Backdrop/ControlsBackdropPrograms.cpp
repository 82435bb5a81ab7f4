/*
 * Supplies the GLSL of three passes that run in sequence: the downsample writes presented colours
 * to a reduced surface, the Gaussian pass blurs along the direction of texelStep, and the
 * composite mixes the results with the frame. Each text is assembled on the first call into a
 * function-local static and returned by reference, so later calls cost no string building.
 */
#include "Rendering/Backdrop/ControlsBackdropPrograms.hpp"

#include "Rendering/Backdrop/Blur/ControlsGaussianKernel.hpp"
#include "Rendering/Colour/HDR/HDRPresentation.hpp"

namespace orvan {

// Multiplying uv.y by sourceRegionFraction makes the surface cover only the bottom rows of the
// view: at 0.25, its top edge lies at screen height 0.25. Dividing by videoScale about the centre
// then gives the frame position, so at scale 0.5 that height becomes (0.25 - 0.5) / 0.5 + 0.5 = 0,
// the frame's edge. Positions outside the frame are clamped, which feeds the blur edge colours
// instead of black bars. The mean is taken before presentRGB, so the presentation runs once per
// pixel, not four times.
const std::string& ControlsBackdropPrograms::downsampleFragment()
{
    // Four reads a quarter blur texel apart average what a blur texel
    // covers, so thin detail does not shimmer as the picture moves.
    static const std::string text = "uniform sampler2D frame;\n" + HDRPresentation::functions()
        + "uniform vec2 videoScale;\n"
          "uniform float sourceRegionFraction;\n"
          "uniform vec2 prefilterOffset;\n"
          "varying vec2 uv;\n"
          "vec3 videoAt(vec2 c) {\n"
          "    return texture2D(frame, clamp(c, 0.0, 1.0)).rgb;\n"
          "}\n"
          "void main() {\n"
          "    vec2 screen = vec2(uv.x, uv.y * sourceRegionFraction);\n"
          "    vec2 c = (screen - 0.5) / videoScale + 0.5;\n"
          "    vec2 o = prefilterOffset;\n"
          "    vec3 mean = (videoAt(c + o) + videoAt(c - o) + videoAt(c + vec2(o.x, -o.y))\n"
          "        + videoAt(c + vec2(-o.x, o.y))) * 0.25;\n"
          "    gl_FragColor = vec4(presentRGB(mean), 1.0);\n"
          "}\n";
    return text;
}

// Each pair is read on both sides of the pixel with the same weight, so the centre weight plus
// twice the pair weights adds up to 1 and the brightness is kept. The offsets are in texels;
// texelStep converts them to texture coordinates and picks the axis.
const std::string& ControlsBackdropPrograms::gaussianFragment()
{
    // One constant sizes both the uniform array and the loop, in step with the kernel's storage;
    // the break on gaussianPairCount keeps unused entries out of the sum.
    static const std::string pairs = std::to_string(ControlsGaussianKernel::maximumPairs);
    static const std::string text = "uniform sampler2D frame;\n"
                                    "uniform vec2 texelStep;\n"
                                    "uniform float gaussianCenterWeight;\n"
                                    "uniform int gaussianPairCount;\n"
                                    "uniform vec2 gaussianPairs["
        + pairs
        + "];\n"
          "varying vec2 uv;\n"
          "void main() {\n"
          "    vec3 sum = texture2D(frame, uv).rgb * gaussianCenterWeight;\n"
          "    for (int i = 0; i < "
        + pairs
        + "; ++i) {\n"
          "        if (i >= gaussianPairCount)\n"
          "            break;\n"
          "        vec2 pair = gaussianPairs[i];\n"
          "        vec2 shift = texelStep * pair.x;\n"
          "        sum += (texture2D(frame, uv - shift).rgb + texture2D(frame, uv + shift).rgb) * pair.y;\n"
          "    }\n"
          "    gl_FragColor = vec4(sum, 1.0);\n"
          "}\n";
    return text;
}

// Pixels outside the frame are discarded, so the bars around it stay as they are. Dividing uv.y by
// sourceRegionFraction undoes the downsample's mapping. A sharpEndpoints component above 0
// replaces that end's blurred texture with the frame itself, and without two radii the top source
// alone supplies the colour.
const std::string& ControlsBackdropPrograms::compositeFragment()
{
    // The luma weights add up to 1, so mixing towards white by lift / (1 - luma) raises luma by
    // exactly the lift, and scaling by 1 - reduction / luma lowers it by exactly the reduction.
    // With a knee of 0.55 and a reduction of 47 / 255, white has amount 1 and lands on 208 / 255.
    // Endpoints must not exceed their span: strength then stays at or below 1 and the curve's
    // denominator above 0.
    static const std::string text = "uniform sampler2D topBackdrop;\n"
                                    "uniform sampler2D bottomBackdrop;\n"
                                    "uniform sampler2D video;\n"
        + HDRPresentation::functions()
        + "uniform int hasTwoBlurRadii;\n"
          "uniform vec2 sharpEndpoints;\n"
          "uniform vec2 videoScale;\n"
          "uniform vec2 backdropRows;\n"
          "uniform vec2 toneKnees;\n"
          "uniform vec2 blackLifts;\n"
          "uniform vec2 whiteReductions;\n"
          "uniform float sourceRegionFraction;\n"
          "uniform float overlayAlpha;\n"
          "varying vec2 uv;\n"
          "vec3 sampleOriginalVideo(vec2 position) {\n"
          "    vec2 p = (position - 0.5) / videoScale + 0.5;\n"
          "    return presentRGB(texture2D(video, p).rgb);\n"
          "}\n"
          // Reaches the endpoint at amount 1 and 0 at amount 0, steepening
          // towards the knee; blended from the band's bottom to its top.
          "float toneAdjustment(float amount, float span, vec2 endpoints, float height) {\n"
          "    vec2 strength = endpoints / max(span, 0.000001);\n"
          "    vec2 adjustment = endpoints * amount * amount / (1.0 - strength + strength * amount);\n"
          "    return mix(adjustment.x, adjustment.y, height);\n"
          "}\n"
          "void main() {\n"
          "    vec2 extent = abs(2.0 * uv - 1.0);\n"
          "    if (extent.x > videoScale.x || extent.y > videoScale.y)\n"
          "        discard;\n"
          "    float height = clamp((gl_FragCoord.y - backdropRows.x) / backdropRows.y, 0.0, 1.0);\n"
          "    vec2 backdrop = vec2(uv.x, uv.y / sourceRegionFraction);\n"
          "    vec3 sharp = vec3(0.0);\n"
          "    if (sharpEndpoints.x > 0.0 || sharpEndpoints.y > 0.0)\n"
          "        sharp = sampleOriginalVideo(uv);\n"
          "    vec3 colour = sharpEndpoints.x > 0.0 ? sharp : texture2D(topBackdrop, backdrop).rgb;\n"
          "    if (hasTwoBlurRadii != 0) {\n"
          "        vec3 bottom = sharpEndpoints.y > 0.0 ? sharp : texture2D(bottomBackdrop, backdrop).rgb;\n"
          "        colour = bottom + (colour - bottom) * smoothstep(0.0, 1.0, height);\n"
          "    }\n"
          "    float luma = dot(colour, vec3(0.2126, 0.7152, 0.0722));\n"
          "    float shadowKnee = toneKnees.x;\n"
          "    float highlightKnee = toneKnees.y;\n"
          "    if (luma < shadowKnee) {\n"
          "        float amount = (shadowKnee - luma) / shadowKnee;\n"
          "        float lift = toneAdjustment(amount, shadowKnee, blackLifts, height);\n"
          "        colour = colour + (1.0 - colour) * lift / (1.0 - luma);\n"
          "    } else if (luma > highlightKnee) {\n"
          "        float amount = (luma - highlightKnee) / (1.0 - highlightKnee);\n"
          "        float reduction = toneAdjustment(amount, 1.0 - highlightKnee, whiteReductions, height);\n"
          "        colour = colour * (1.0 - reduction / luma);\n"
          "    }\n"
          "    gl_FragColor = vec4(colour, overlayAlpha);\n"
          "}\n";
    return text;
}

} // namespace orvan
