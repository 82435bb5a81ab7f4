#pragma once

#include <cstdint>

class QOpenGLExtraFunctions;

namespace orvan {

// One reduced-resolution surface of the controls backdrop's blur: an RGBA8
// texture, linearly filtered and clamped at its edges, attached to a
// framebuffer of its own. Sizes are 0 x 0 while not (completely) allocated.
// With the view's drawing context current.
struct ControlsBlurSurface {
    std::uint32_t framebuffer = 0;
    std::uint32_t texture = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    // Allocates the surface at the size unless it already has it; false
    // when the framebuffer is incomplete (the next call tries again). Leaves
    // the surface's framebuffer bound.
    bool prepare(QOpenGLExtraFunctions& gl, std::int32_t newWidth, std::int32_t newHeight);
    // Deletes the framebuffer and texture and zeroes all four fields.
    void release(QOpenGLExtraFunctions& gl);

    bool operator==(const ControlsBlurSurface&) const = default;
};

} // namespace orvan
