#pragma once

#include "Platform/Display/Displays.hpp"

#include <optional>

namespace orvan {

// Implemented by the borderless window of the projection display. A video
// view in such a window observes no screen changes itself (the window tells
// it) and takes the window's target screen for its colour and extended-range
// decisions.
class ProjectionTargetScreen {
public:
    virtual ~ProjectionTargetScreen() = default;

    // The screen the window projects on; none when that screen is gone.
    virtual std::optional<DisplayDescription> projectionTargetScreen() const = 0;
};

} // namespace orvan
