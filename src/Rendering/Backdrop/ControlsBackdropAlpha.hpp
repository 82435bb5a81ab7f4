#pragma once

#include <optional>

namespace orvan {

// The opacity of the control strip as the backdrop follows it. Small steps
// in the middle of a fade cause no redraw; reaching 0 or 1 always does.
struct ControlsBackdropAlpha {
    // The backdrop is drawn only above this opacity.
    static constexpr double visibleThreshold = 0.001;
    static constexpr bool isVisible(double alpha) { return alpha > visibleThreshold; }

    // The value to store (and redraw for), clamped to 0...1 with a value
    // that is not a number counting as 0; none when nothing is to change.
    static std::optional<double> update(double current, double requested);
};

} // namespace orvan
