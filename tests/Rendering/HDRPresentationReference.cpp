/*
 * Computes on the CPU the colour expected on screen for a linear BT.2020 colour in which 1.0 means
 * 203 nits. The colour is tone mapped, by a knee on PQ codes when peakPQ is above 0 and by a blend
 * of two curves otherwise, then moved to display primaries and pulled back into their range.
 * Presenting divides by the highest channel above 1, encodes, applies the lookup and scales the
 * brightness back up, in that order, because the lookup covers only 0 to 1.
 */
#include "HDRPresentationReference.hpp"

#include <algorithm>
#include <cmath>

namespace orvan::test {

namespace {

using RGB = HDRPresentationReference::RGB;
using Matrix = std::array<RGB, 3>;

constexpr double m1 = 2610.0 / 16384.0;
constexpr double m2 = 2523.0 / 32.0;
constexpr double c1 = 3424.0 / 4096.0;
constexpr double c2 = 2413.0 / 128.0;
constexpr double c3 = 2392.0 / 128.0;
constexpr double refScale = 203.0 / 10000.0;

// Each row sums to 1, so a grey gives three equal responses; fromLMS undoes this matrix up to
// rounding.
constexpr Matrix toLMS { { { 1688 / 4096.0, 2146 / 4096.0, 262 / 4096.0 },
    { 683 / 4096.0, 2951 / 4096.0, 462 / 4096.0 },
    { 99 / 4096.0, 309 / 4096.0, 3688 / 4096.0 } } };
constexpr Matrix fromLMS { { { 3.436606694, -2.506452119, 0.069845424 },
    { -0.791329556, 1.983600452, -0.192270896 },
    { -0.0259499, -0.098913715, 1.124863614 } } };
constexpr Matrix bt2020ToP3 { { { 1.343578, -0.282180, -0.061398 },
    { -0.065297453, 1.075787916, -0.010490463 },
    { 0.002821787, -0.019598495, 1.016776707 } } };
constexpr Matrix bt2020To709 { { { 1.660491, -0.587641, -0.072850 },
    { -0.124550475, 1.132899897, -0.008349423 },
    { -0.018150763, -0.100578898, 1.118729661 } } };
constexpr Matrix p3To2020 { { { 0.753833262, 0.198597614, 0.047569124 },
    { 0.045743849, 0.94177722, 0.012478931 },
    { -0.00121034, 0.017601717, 0.983608623 } } };
constexpr Matrix bt709To2020 { { { 0.627403801, 0.329282907, 0.043313292 },
    { 0.069097289, 0.919540395, 0.011362316 },
    { 0.016391439, 0.088013308, 0.895595253 } } };

RGB applyMatrix(const Matrix& matrix, const RGB& v)
{
    RGB result {};
    for (std::size_t row = 0; row < 3; ++row)
        result[row] = matrix[row][0] * v[0] + matrix[row][1] * v[1] + matrix[row][2] * v[2];
    return result;
}

RGB map(const RGB& v, auto&& f)
{
    return { f(v[0]), f(v[1]), f(v[2]) };
}

RGB add(const RGB& a, const RGB& b) { return { a[0] + b[0], a[1] + b[1], a[2] + b[2] }; }
RGB sub(const RGB& a, const RGB& b) { return { a[0] - b[0], a[1] - b[1], a[2] - b[2] }; }
RGB scale(const RGB& a, double s) { return { a[0] * s, a[1] * s, a[2] * s }; }
double dot(const RGB& a, const RGB& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double largest(const RGB& v) { return std::max({ v[0], v[1], v[2] }); }
double smallest(const RGB& v) { return std::min({ v[0], v[1], v[2] }); }
RGB nonNegative(const RGB& v)
{
    return map(v, [](double x) { return std::max(x, 0.0); });
}

// PQ code of a luminance given as a share of 10000 nits. A negative y would give NaN through the
// fractional power. At y = 1 the quotient is 19.6875 / 19.6875, so the code is 1.
double pqCode(double y)
{
    const double p = std::pow(y, m1);
    return std::pow((c1 + c2 * p) / (1 + c3 * p), m2);
}

RGB pqLMS(const RGB& rgb)
{
    return map(applyMatrix(toLMS, rgb), [](double x) { return pqCode(std::clamp(x * refScale, 0.0, 1.0)); });
}

// Inverse of pqLMS within its clamped range. For code 1, v is 1 and 0.1640625 / 0.1640625 gives 1,
// which refScale turns into about 49.26, that is 10000 / 203.
RGB linear2020(const RGB& code)
{
    const RGB lms = map(code, [](double x) {
        const double v = std::pow(std::max(x, 0.0), 1 / m2);
        return std::pow(std::max(v - c1, 0.0) / (c2 - c3 * v), 1 / m1) / refScale;
    });
    return applyMatrix(fromLMS, lms);
}

// Both chroma rows have coefficients that sum to 0, so a grey has no chroma. The function is
// linear, which lets fitGamut pass differences of codes.
RGB itp(const RGB& code)
{
    return { (code[0] + code[1]) / 2, (6610 * code[0] - 13613 * code[1] + 7003 * code[2]) / 8192,
        (17933 * code[0] - 17390 * code[1] - 543 * code[2]) / 4096 };
}

struct Mapping {
    RGB display;
    RGB targetCode;
    double luminance = 0;
    bool extended = false;
};

Mapping mapToDisplay(const RGB& rgb, const HDRPresentationReference::Uniforms& u)
{
    Mapping result;
    result.extended = u.peakPQ > 0;
    RGB mapped = rgb;
    if (result.extended) {
        result.targetCode = pqLMS(rgb);
        const double intensity = (result.targetCode[0] + result.targetCode[1]) / 2;
        const double span = u.peakPQ - u.kneePQ;
        if (span > 0 && intensity > u.kneePQ) {
            const double t = std::min(1.0, (intensity - u.kneePQ) / span);
            // The curve leaves the knee with slope 1 and is flat at t = 1, where it reaches the
            // knee plus a third of the span. With a knee of 0.5 and a peak of 0.8, an intensity of
            // 0.65 gives t = 0.5 and a target of 0.5875.
            const double target = u.kneePQ + span * t * (1 - t + t * t / 3);
            result.targetCode = scale(result.targetCode, target / intensity);
            mapped = linear2020(result.targetCode);
        }
    } else {
        const double peak = std::max(1.0, u.peakNits / 203.0);
        // k is 0.5625 for a peak clearly above 1 and 0 at exactly 1, where both curves leave the
        // clamped colour as it is. With 812 nits, peak is 4 and gain 0.8125, so 1 maps to 0.52 and
        // 4 to 1.
        const double k = 0.36 / 0.64 * (peak - 1) / std::max(peak - 1, 0.00001);
        const RGB s = map(rgb, [peak](double x) { return std::clamp(x, 0.0, peak); });
        const double m = largest(s);
        const double gain = 1 / peak + k;
        const RGB a = scale(s, gain / (1 + k * m));
        const RGB b = map(s, [gain, k](double x) { return x * gain / (1 + k * x); });
        // a keeps the channel ratios while b bends each channel alone. Up to 0.18 the result is a;
        // brighter colours take more of b.
        const double blend = 0.9 * std::pow(std::max(largest(a) - 0.18, 0.0), 0.2);
        mapped = add(a, scale(sub(b, a), blend));
    }
    result.display = applyMatrix(u.usesP3 ? bt2020ToP3 : bt2020To709, mapped);
    result.luminance = dot(mapped, { 0.2627, 0.6780, 0.0593 });
    return result;
}

// limit must be at least 0 for the clamps to be defined. Negative channels are first drawn towards
// a grey of y: with y = 0.5 and low = -0.5 the factor is 0.5, and the lowest channel lands on 0.
RGB fitGamut(RGB rgb, const RGB& targetCode, double luminance, double limit, bool usesP3)
{
    const double y = std::clamp(luminance, 0.0, limit);
    const double low = smallest(rgb);
    if (low < 0)
        rgb = add(RGB { y, y, y }, scale(sub(rgb, { y, y, y }), y / (y - low)));
    const double high = largest(rgb);
    if (high <= limit)
        return nonNegative(rgb);
    // Two ways down to the limit: dimming keeps the channel ratios, mixing with grey moves towards
    // luminance y. The result is the point between them, on PQ codes, that lies nearest to
    // targetCode.
    const RGB scaled = scale(rgb, limit / high);
    const RGB neutral = add(RGB { y, y, y }, scale(sub(rgb, { y, y, y }), (limit - y) / (high - y)));
    const auto& from = usesP3 ? p3To2020 : bt709To2020;
    const RGB a = pqLMS(applyMatrix(from, scaled));
    const RGB b = pqLMS(applyMatrix(from, neutral));
    const RGB axis = itp(sub(b, a));
    const double norm = dot(axis, axis);
    if (norm < 1e-10)
        return nonNegative(scaled);
    const double t = std::clamp(dot(itp(sub(targetCode, a)), axis) / norm, 0.0, 1.0);
    const RGB result = applyMatrix(usesP3 ? bt2020ToP3 : bt2020To709, linear2020(add(a, scale(sub(b, a), t))));
    return scale(nonNegative(result), limit / std::max(largest(result), 0.000001));
}

RGB displayOutput(const RGB& rgb, const HDRPresentationReference::Uniforms& u)
{
    const auto mapping = mapToDisplay(rgb, u);
    RGB out = mapping.display;
    if (mapping.extended) {
        out = fitGamut(out, mapping.targetCode, mapping.luminance, u.headroom, u.usesP3);
    } else if (const double low = smallest(out); low < 0) {
        const double y = mapping.luminance;
        out = add(out, scale(sub(RGB { y, y, y }, out), -low / (y - low)));
    }
    return out;
}

} // namespace

double HDRPresentationReference::pq(double nits) { return pqCode(nits / 10000); }

RGB HDRPresentationReference::displayRGB(const RGB& rgb, const std::vector<float>& lookup)
{
    const auto texel = [&lookup](int r, int g, int b, int channel) {
        return static_cast<double>(lookup[static_cast<std::size_t>(((b * 17 + g) * 17 + r) * 4 + channel)]);
    };
    std::array<int, 3> base {};
    std::array<double, 3> fraction {};
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const double position = std::clamp(rgb[axis], 0.0, 1.0) * 16;
        // An input of 1 gives position 16; a base of 15 with fraction 1 keeps the upper corner
        // inside the grid.
        base[axis] = std::min(static_cast<int>(position), 15);
        fraction[axis] = position - base[axis];
    }
    RGB result {};
    for (int channel = 0; channel < 3; ++channel) {
        double sum = 0;
        for (int corner = 0; corner < 8; ++corner) {
            const int dr = corner & 1, dg = (corner >> 1) & 1, db = (corner >> 2) & 1;
            const double weight = (dr ? fraction[0] : 1 - fraction[0]) * (dg ? fraction[1] : 1 - fraction[1])
                * (db ? fraction[2] : 1 - fraction[2]);
            sum += weight * texel(base[0] + dr, base[1] + dg, base[2] + db, channel);
        }
        result[static_cast<std::size_t>(channel)] = sum;
    }
    return result;
}

RGB HDRPresentationReference::unitBeforeEncoding(const RGB& rgb, const Uniforms& u)
{
    const RGB out = displayOutput(rgb, u);
    const double top = std::max(1.0, largest(out));
    return map(scale(out, 1 / top), [](double x) { return std::clamp(x, 0.0, 1.0); });
}

RGB HDRPresentationReference::presentRGB(const RGB& rgb, const Uniforms& u, const std::vector<float>& lookup)
{
    if (u.peakNits <= 0)
        return u.appliesColorLookup ? displayRGB(rgb, lookup) : rgb;
    const RGB out = displayOutput(rgb, u);
    const double top = std::max(1.0, largest(out));
    const RGB unit = map(scale(out, 1 / top), [](double x) { return std::clamp(x, 0.0, 1.0); });
    RGB encoded = u.usesP3 ? map(unit, [](double x) { return x < 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055; })
                           : map(unit, [](double x) { return std::pow(x, 1 / 2.2); });
    if (u.appliesColorLookup)
        encoded = displayRGB(encoded, lookup);
    // The top divided out before encoding returns here, no further than the headroom: top 4 with
    // headroom 2 multiplies by 2^(1/2.2), about 1.37.
    return scale(encoded, std::pow(std::min(top, u.headroom), 1 / 2.2));
}

} // namespace orvan::test
