#pragma once

namespace orvan {

// Whether the control strip shows and hides itself, or stays hidden together
// with the keyboard seek and volume indicators.
enum class ControlVisibilityPolicy {
    automatic,
    alwaysHidden,
};

} // namespace orvan
