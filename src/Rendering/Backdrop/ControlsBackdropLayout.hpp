#pragma once

#include "Rendering/Backdrop/ControlsBackdropSettings.hpp"

#include <optional>

namespace orvan {

// Where and how much the controls backdrop blurs in one view: the band
// along the bottom, as high as the control strip, the rows below and above
// it that feed the blur, the blur radii in view pixels, and the size of the
// reduced-resolution blur surfaces. Every policy value is made finite and
// brought into the view's range here, before it becomes a pixel count.
struct ControlsBackdropLayout {
    struct Size {
        int width = 0;
        int height = 0;
        bool operator==(const Size&) const = default;
    };

    // The view's viewport in pixels.
    int width = 0;
    int height = 0;
    // Radii in view pixels at the top and the bottom edge of the band.
    double topRadius = 0;
    double bottomRadius = 0;
    double maximumRadius = 0;
    // Both radii are above 0 and differ: the blur fades from one to the other.
    bool hasTwoRadii = false;
    int band = 0;
    double downsampleFactor = 1;
    // Rows above the band that the blur reads.
    int margin = 0;
    // The bottom rows of the view that feed the blur, and their share of it.
    int rows = 0;
    float sourceFraction = 0;
    Size blurSize {};

    bool blurs() const { return maximumRadius > 0; }

    // None when nothing is to be drawn: an empty viewport, no band, or a
    // letterbox bar under the frame at least as high as the band (the
    // controls then sit over black only). `keptBlurSize` is the blur
    // surfaces' size during a live resize, kept to avoid reallocating.
    static std::optional<ControlsBackdropLayout> make(int viewportWidth, int viewportHeight, double backingScale,
        float frameScaleY, const ControlsBackdropSettings& settings,
        std::optional<Size> keptBlurSize = std::nullopt);

    bool operator==(const ControlsBackdropLayout&) const = default;
};

} // namespace orvan
