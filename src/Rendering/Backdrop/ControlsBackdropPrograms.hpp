#pragma once

#include <string>

namespace orvan {

// The fragment stages of the controls backdrop (legacy GLSL, drawn with
// the views' multi-line vertex stage): the downsample of the rows under
// and above the band through the frame's presentation, the separable
// Gaussian pass, and the composite that blends the blurred, tone-adjusted
// backdrop over the band of the frame.
struct ControlsBackdropPrograms {
    static const std::string& downsampleFragment();
    static const std::string& gaussianFragment();
    static const std::string& compositeFragment();
};

} // namespace orvan
