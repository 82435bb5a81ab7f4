/*
 * Computes the weights of a one-dimensional Gaussian from a radius, then merges neighbouring taps
 * two by two. The unnormalised taps come first because their sum sets the norm that both the
 * centre and the pairs are divided by. For radius 4 there are 6 taps at spacing 1 and σ is 2; taps
 * 1 and 2 weigh 0.882 and 0.607, and become one read at offset 1.407.
 */
#include "Rendering/Backdrop/Blur/ControlsGaussianKernel.hpp"

#include <cmath>
#include <vector>

namespace orvan {

namespace {

constexpr int maximumTaps = 2 * ControlsGaussianKernel::maximumPairs;

} // namespace

ControlsGaussianKernel::ControlsGaussianKernel(double radius)
{
    const double taps = std::ceil(1.5 * radius);
    if (!(taps > 0) || !std::isfinite(taps))
        return;
    const int count = taps < maximumTaps ? static_cast<int>(taps) : maximumTaps;
    const double spacing = taps / count;
    const double sigma = radius / 2;

    // weights[i] is the tap i · spacing away from the centre; weights[0] is
    // the centre's own 1 and is not part of any pair.
    std::vector<double> weights(static_cast<std::size_t>(count) + 2, 0.0);
    double sum = 0;
    for (int i = 1; i <= count; ++i) {
        const double distance = i * spacing / sigma;
        weights[static_cast<std::size_t>(i)] = std::exp(-distance * distance / 2);
        sum += weights[static_cast<std::size_t>(i)];
    }
    const double norm = 2 * sum + 1;
    centerWeight = static_cast<float>(1 / norm);

    for (int k = 0; k < maximumPairs; ++k) {
        const double a = weights[static_cast<std::size_t>(2 * k + 1)];
        const double b = weights[static_cast<std::size_t>(2 * k + 2)];
        // Far taps can underflow to 0; stopping here avoids 0 / 0 in the offset.
        if (!(a + b > 0))
            break;
        pairs[static_cast<std::size_t>(2 * k)] = static_cast<float>(spacing * (2 * k + 1 + b / (a + b)));
        pairs[static_cast<std::size_t>(2 * k + 1)] = static_cast<float>((a + b) / norm);
        pairCount = k + 1;
        // With an odd count the last pair's b is the spare zero entry, so its offset falls exactly
        // on a.
        if (2 * k + 3 > count)
            break;
    }
}

} // namespace orvan
