#pragma once

#include <array>

namespace orvan {

// The Gaussian of the controls backdrop's blur for one radius in
// blur-surface pixels (σ is half the radius, the taps reach 1.5 radii),
// folded into pairs: one linearly filtered read between two neighbouring
// taps stands for both, so a pass costs at most 1 + 2 × 32 reads per pixel.
// Radii that would need more than 64 taps on a side spread 64 taps evenly.
struct ControlsGaussianKernel {
    static constexpr int maximumPairs = 32;

    float centerWeight = 1;
    int pairCount = 0;
    // (offset in texels, weight) one after the other, as the program's
    // "gaussianPairs" array takes them; only the first pairCount are used.
    std::array<float, 2 * maximumPairs> pairs {};

    // A radius whose taps come to nothing (0, negative, not finite) copies.
    explicit ControlsGaussianKernel(double radius);

    float offset(int pair) const { return pairs[static_cast<std::size_t>(2 * pair)]; }
    float weight(int pair) const { return pairs[static_cast<std::size_t>(2 * pair + 1)]; }
};

} // namespace orvan
