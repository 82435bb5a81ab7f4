/*
 * Generates the GLSL that turns linear HDR light into display-coded colour, and computes on the
 * CPU the PQ codes that steer its roll-off. The texts nest: constants and conversions form
 * toneMapping(), functions() puts the colour lookup before it and presentRGB after it, and
 * fragment() adds the sampler and main(). GLSL needs a function declared before its use, so that
 * order matters. EETF works with the same PQ constants as the shader text, which keeps its knee
 * and peak on the shader's code scale.
 */
#include "Rendering/Colour/HDR/HDRPresentation.hpp"

#include "Policy/AppPolicy.hpp"
#include "Rendering/Colour/DisplayColorLookupGrid.hpp"
#include "Rendering/Drawing/Shaders/ShaderNumberText.hpp"

#include <cmath>

namespace orvan {

namespace {

// These feed both perceptualQuantizer() and, through constants(), the shader. If the two sides
// used different values, the knee would no longer match the intensities the shader compares with
// it.
constexpr double m1 = 2610.0 / 16384.0;
constexpr double m2 = 2523.0 / 32.0;
constexpr double c1 = 3424.0 / 4096.0;
constexpr double c2 = 2413.0 / 128.0;
constexpr double c3 = 2392.0 / 128.0;
constexpr double maximumNits = 10000.0;

std::string number(double value) { return shaderNumberText(value); }

std::string constants()
{
    // refScale takes a frame value to a fraction of 10000 nits: 1.0 becomes 203 / 10000 = 0.0203.
    // pqLMS multiplies by it and linear2020 divides by it, so the two undo each other as long as
    // nothing is clamped.
    return "const float pqM1 = " + number(m1) + ";\n"
        + "const float pqM2 = " + number(m2) + ";\n"
        + "const float pqC1 = " + number(c1) + ";\n"
        + "const float pqC2 = " + number(c2) + ";\n"
        + "const float pqC3 = " + number(c3) + ";\n"
        + "const float refScale = " + number(HDRPresentation::referenceWhite / maximumNits) + ";\n";
}

// Rows of the matrices; the conversions are written as three dot products
// so that nobody has to remember GLSL's column-major constructors.
const char* const conversions = R"(uniform vec2 pqRange;
uniform int usesP3;
vec3 pqLMS(vec3 rgb) {
    vec3 lms = vec3(dot(vec3(1688.0, 2146.0, 262.0), rgb),
                    dot(vec3(683.0, 2951.0, 462.0), rgb),
                    dot(vec3(99.0, 309.0, 3688.0), rgb)) / 4096.0;
    vec3 y = pow(clamp(lms * refScale, 0.0, 1.0), vec3(pqM1));
    return pow((pqC1 + pqC2 * y) / (1.0 + pqC3 * y), vec3(pqM2));
}
vec3 linear2020(vec3 code) {
    vec3 v = pow(max(code, 0.0), vec3(1.0 / pqM2));
    vec3 lms = pow(max(v - pqC1, 0.0) / (pqC2 - pqC3 * v), vec3(1.0 / pqM1)) / refScale;
    return vec3(dot(vec3(3.436606694, -2.506452119, 0.069845424), lms),
                dot(vec3(-0.791329556, 1.983600452, -0.192270896), lms),
                dot(vec3(-0.0259499, -0.098913715, 1.124863614), lms));
}
vec3 mapIntensity(vec3 rgb, out vec3 code) {
    code = pqLMS(rgb);
    float intensity = 0.5 * (code.x + code.y);
    float span = pqRange.y - pqRange.x;
    if (span <= 0.0 || intensity <= pqRange.x)
        return rgb;
    float t = min(1.0, (intensity - pqRange.x) / span);
    float mapped = pqRange.x + span * t * (1.0 - t + t * t / 3.0);
    code = code * (mapped / intensity);
    return linear2020(code);
}
vec3 toDisplayPrimaries(vec3 rgb) {
    if (usesP3 != 0)
        return vec3(dot(vec3(1.343578, -0.28218, -0.061398), rgb),
                    dot(vec3(-0.065297453, 1.075787916, -0.010490463), rgb),
                    dot(vec3(0.002821787, -0.019598495, 1.016776707), rgb));
    return vec3(dot(vec3(1.660491, -0.587641, -0.07285), rgb),
                dot(vec3(-0.124550475, 1.132899897, -0.008349423), rgb),
                dot(vec3(-0.018150763, -0.100578898, 1.118729661), rgb));
}
vec3 fromDisplayPrimaries(vec3 rgb) {
    if (usesP3 != 0)
        return vec3(dot(vec3(0.753833262, 0.198597614, 0.047569124), rgb),
                    dot(vec3(0.045743849, 0.94177722, 0.012478931), rgb),
                    dot(vec3(-0.00121034, 0.017601717, 0.983608623), rgb));
    return vec3(dot(vec3(0.627403801, 0.329282907, 0.043313292), rgb),
                dot(vec3(0.069097289, 0.919540395, 0.011362316), rgb),
                dot(vec3(0.016391439, 0.088013308, 0.895595253), rgb));
}
vec3 itp(vec3 code) {
    return vec3(0.5 * (code.x + code.y),
                (6610.0 * code.x - 13613.0 * code.y + 7003.0 * code.z) / 8192.0,
                (17933.0 * code.x - 17390.0 * code.y - 543.0 * code.z) / 4096.0);
}
vec3 fitGamut(vec3 rgb, vec3 targetCode, float luminance, float limit) {
    float y = clamp(luminance, 0.0, limit);
    float smallest = min(rgb.r, min(rgb.g, rgb.b));
    if (smallest < 0.0)
        rgb = y + (rgb - y) * (y / (y - smallest));
    float high = max(rgb.r, max(rgb.g, rgb.b));
    if (high <= limit)
        return max(rgb, 0.0);
    vec3 scaled = rgb * (limit / high);
    vec3 neutralFit = y + (rgb - y) * ((limit - y) / (high - y));
    vec3 a = pqLMS(fromDisplayPrimaries(scaled));
    vec3 b = pqLMS(fromDisplayPrimaries(neutralFit));
    vec3 axis = itp(b - a);
    float norm = dot(axis, axis);
    if (norm < 1e-10)
        return max(scaled, 0.0);
    float t = clamp(dot(itp(targetCode - a), axis) / norm, 0.0, 1.0);
    vec3 result = toDisplayPrimaries(linear2020(a + (b - a) * t));
    float top = max(result.r, max(result.g, result.b));
    return max(result, 0.0) * (limit / max(top, 0.000001));
}
)";

// presentRGB has three paths. With peakNits at zero or below, the input passes through, by way of
// the lookup if that is on. Otherwise a positive pqRange.y selects the roll-off and gamut fit up
// to headroom, and zero selects the soft knee. Both then divide by the brightest channel if it
// exceeds 1, which keeps the lookup's input within 0 to 1, and multiply that brightness back in as
// a 1/2.2 power afterwards.
std::string presentation()
{
    // The curve's slope is contrast / (1 - contrast), so the value has to stay below 1; 0.75 would
    // give 3. For slope k and content peak p, p * (1/p + k) / (1 + k * p) is 1, so the peak lands
    // on display white. The number becomes part of the text, so a later policy change does not
    // reach a text already built.
    const double contrast = AppPolicy::HDR::contrast();
    return "uniform int appliesColorLookup;\n"
           "uniform float peakNits;\n"
           "uniform float headroom;\n"
           "vec3 presentRGB(vec3 rgb) {\n"
           "    if (peakNits <= 0.0)\n"
           "        return appliesColorLookup != 0 ? displayRGB(rgb) : rgb;\n"
           "    bool extended = pqRange.y > 0.0;\n"
           "    vec3 targetCode = vec3(0.0);\n"
           "    vec3 mapped;\n"
           "    if (extended) {\n"
           "        mapped = mapIntensity(rgb, targetCode);\n"
           "    } else {\n"
           "        float peak = max(1.0, peakNits / "
        + number(HDRPresentation::referenceWhite)
        + ");\n"
          "        float contrast = "
        + number(contrast)
        + ";\n"
          "        float slope = contrast / (1.0 - contrast) * (peak - 1.0) / max(peak - 1.0, 0.00001);\n"
          "        vec3 s = clamp(rgb, 0.0, peak);\n"
          "        float m = max(s.r, max(s.g, s.b));\n"
          "        float gain = 1.0 / peak + slope;\n"
          "        vec3 byBrightest = s * gain / (1.0 + slope * m);\n"
          "        vec3 perChannel = s * gain / (1.0 + slope * s);\n"
          "        float knee = max(byBrightest.r, max(byBrightest.g, byBrightest.b));\n"
          "        float blend = 0.9 * pow(max(knee - 0.18, 0.0), 0.2);\n"
          "        mapped = byBrightest + (perChannel - byBrightest) * blend;\n"
          "    }\n"
          "    vec3 outRGB = toDisplayPrimaries(mapped);\n"
          "    float y = dot(mapped, vec3(0.2627, 0.678, 0.0593));\n"
          "    if (extended) {\n"
          "        outRGB = fitGamut(outRGB, targetCode, y, headroom);\n"
          "    } else {\n"
          "        float smallest = min(outRGB.r, min(outRGB.g, outRGB.b));\n"
          "        if (smallest < 0.0)\n"
          "            outRGB = outRGB + (y - outRGB) * (-smallest / (y - smallest));\n"
          "    }\n"
          "    float top = max(1.0, max(outRGB.r, max(outRGB.g, outRGB.b)));\n"
          "    vec3 unit = clamp(outRGB / top, 0.0, 1.0);\n"
          "    vec3 encoded;\n"
          "    if (usesP3 != 0)\n"
          "        encoded = mix(1.055 * pow(unit, vec3(1.0 / 2.4)) - 0.055, 12.92 * unit,\n"
          "                      vec3(lessThan(unit, vec3(0.0031308))));\n"
          "    else\n"
          "        encoded = pow(unit, vec3(1.0 / 2.2));\n"
          "    if (appliesColorLookup != 0)\n"
          "        encoded = displayRGB(encoded);\n"
          "    return encoded * pow(min(top, headroom), 1.0 / 2.2);\n"
          "}\n";
}

} // namespace

// Both inputs are limited before coding: the peak to 203 to 10000 nits, the target to 203 up to
// that peak. The knee therefore never lies above the peak code.
HDRPresentation::EETF::EETF(float peakNits, float headroom)
{
    double peak = peakNits;
    if (!(peak >= referenceWhite)) // a NaN counts as reference white too
        peak = referenceWhite;
    if (peak > maximumNits)
        peak = maximumNits;
    double target = referenceWhite;
    // A headroom below 1, or a NaN, leaves the target at reference white. With a peak of 1000
    // nits, a headroom of 2 gives 406, while 5 gives 1015 and is cut to 1000, which makes knee and
    // peak equal.
    if (headroom >= 1.0f) {
        target = static_cast<double>(headroom) * referenceWhite;
        if (target > peak)
            target = peak;
    }
    const double peakCode = perceptualQuantizer(peak);
    peakPQ = static_cast<float>(peakCode);
    // The shader's curve maps the peak to knee + (peak - knee) / 3. Solving that for the target
    // code gives knee = 1.5 * target - 0.5 * peak. The factor 1.5 belongs to the cubic in
    // mapIntensity, so the two have to change together.
    kneePQ = static_cast<float>(1.5 * perceptualQuantizer(target) - 0.5 * peakCode);
}

// The input has to be zero or more, since a negative base with a fractional exponent gives NaN.
// 10000 nits gives exactly the code 1 in theory; nothing is clamped here, unlike in pqLMS.
double HDRPresentation::perceptualQuantizer(double nits)
{
    const double y = std::pow(nits / maximumNits, m1);
    return std::pow((c1 + c2 * y) / (1.0 + c3 * y), m2);
}

// In this text fitGamut first pulls negative channels towards grey. For a colour still above the
// limit it forms two candidates, one scaled down and one moved towards grey at the same luminance,
// and takes the point between them nearest the target in ICtCp-like coordinates.
const std::string& HDRPresentation::toneMapping()
{
    static const std::string text = constants() + conversions;
    return text;
}

const std::string& HDRPresentation::functions()
{
    static const std::string text = DisplayColorLookupGrid::shader() + "\n" + toneMapping() + presentation();
    return text;
}

const std::string& HDRPresentation::fragment()
{
    // Alpha is copied from the texel unchanged. The vertex stage has to supply the varying uv.
    static const std::string text = "uniform sampler2D frame;\n"
                                    "varying vec2 uv;\n"
        + functions()
        + "void main() {\n"
          "    vec4 texel = texture2D(frame, uv);\n"
          "    gl_FragColor = vec4(presentRGB(texel.rgb), texel.a);\n"
          "}\n";
    return text;
}

} // namespace orvan
