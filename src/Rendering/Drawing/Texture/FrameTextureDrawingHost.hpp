#pragma once

#include "Rendering/Drawing/Texture/FrameTextureFit.hpp"

#include <array>
#include <cstdint>

namespace orvan {

// What the controls backdrop is drawn from, after the frame.
struct ControlsBackdropInput {
    std::uint32_t frameTexture = 0;
    float peakNits = 0;
    FrameTextureFit fit {};
    // x, y, width, height of the GL viewport.
    std::array<int, 4> viewport {};
    // 0 when the colour lookup is not to be applied.
    std::uint32_t lookupTexture = 0;
};

// What drawing a frame texture needs to know of, and may ask of, the view it
// draws into. Main thread, inside the view's draw.
class FrameTextureDrawingHost {
public:
    virtual ~FrameTextureDrawingHost() = default;

    // The view draws with its extended-range presentation context.
    virtual bool isExtendedContextCurrent() const = 0;
    // The user's colour-management setting as it applies to this view.
    virtual bool appliesDisplayColor() const = 0;
    // What the view's screen shows above reference white now; 1 without a
    // screen.
    virtual double screenExtendedRange() const = 0;
    virtual void setExtendedOutput(bool on) = 0;
    // Whether extended range is requested from the system, for diagnosis.
    virtual bool wantsExtendedSurface() const = 0;
    virtual bool wantsExtendedLayerContent() const = 0;

    virtual double controlsBackdropAlpha() const = 0;
    virtual void drawControlsBackdrop(const ControlsBackdropInput& input) = 0;
};

} // namespace orvan
