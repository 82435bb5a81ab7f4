#pragma once

namespace orvan {

// How a keyboard navigation ended, which decides how it is finished.
enum class KeyboardNavigationRelease {
    // Pressed and released as one step.
    singlePress,
    // Held, navigating continuously until released.
    continuousHold,
};

} // namespace orvan
