#pragma once

#include <array>
#include <vector>

namespace orvan::test {

// The frame programs' colour arithmetic on the CPU, in double precision,
// written from the formulas rather than from the shader text: what a drawn
// pixel must be.
struct HDRPresentationReference {
    using RGB = std::array<double, 3>;

    struct Uniforms {
        bool appliesColorLookup = false;
        double peakNits = 0;
        double headroom = 1;
        double kneePQ = 0;
        double peakPQ = 0;
        bool usesP3 = false;
    };

    // A 17³ lookup (blue outermost, red fastest, four floats per entry),
    // sampled with trilinear filtering at the texel centres of the grid.
    static RGB displayRGB(const RGB& rgb, const std::vector<float>& lookup);
    static RGB presentRGB(const RGB& rgb, const Uniforms& uniforms, const std::vector<float>& lookup = {});
    // The colour before the transfer encoding (step 7 of presentRGB): the
    // mapped colour in display primaries divided by its top above 1.
    static RGB unitBeforeEncoding(const RGB& rgb, const Uniforms& uniforms);
    static double pq(double nits);
};

} // namespace orvan::test
