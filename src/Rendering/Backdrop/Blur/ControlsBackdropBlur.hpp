#pragma once

#include "Rendering/Backdrop/Blur/ControlsBlurSurface.hpp"
#include "Rendering/Backdrop/ControlsBackdropLayout.hpp"
#include "Rendering/Backdrop/ControlsBackdropSettings.hpp"
#include "Rendering/Drawing/Texture/FrameTextureDrawingHost.hpp"

#include <cstdint>

class QOpenGLExtraFunctions;

namespace orvan {

class FrameTextureDrawing;

// What the view tells the backdrop about itself at each draw.
struct ControlsBackdropViewState {
    // Device pixels per point of the view's window; 1 without a window.
    double backingScale = 1;
    bool inLiveResize = false;
    // The control strip's opacity now.
    double alpha = 0;
};

// The blurred backdrop behind the control strip, drawn by a video view over
// the frame it has just drawn: a band as high as the strip along the bottom
// of the view, filled with a blurred copy of the video underneath whose
// radius may change from the band's bottom edge to its top edge, with dark
// colours lifted and bright ones held down, faded with the strip. The blur
// runs at reduced resolution on three surfaces of its own: downsample, then
// a separable Gaussian (twice when the radii differ), then a composite
// scissored to the band.
//
// Main thread, inside the view's draw with its context current and the
// view's framebuffer and viewport bound. Programs are built at the first
// draw that needs them (a failed build is tried again at the next) and kept
// for the view's life; surfaces are allocated on demand.
class ControlsBackdropBlur final {
public:
    // Non-owning: the view's frame drawing, which sets the presentation
    // uniforms of the backdrop's programs as it does for its own.
    explicit ControlsBackdropBlur(FrameTextureDrawing& drawing);
    ControlsBackdropBlur(const ControlsBackdropBlur&) = delete;
    ControlsBackdropBlur& operator=(const ControlsBackdropBlur&) = delete;

    // True when the band was drawn. Whatever happens, the framebuffer
    // binding and the viewport are as they were and no program is in use.
    bool draw(const ControlsBackdropInput& input, const ControlsBackdropViewState& view,
        const ControlsBackdropSettings& settings = ControlsBackdropSettings::current());

    // Before the view changes its presentation context.
    void releaseSurfaces();
    // When the view goes away, its context current.
    void releaseGLObjects();

    const ControlsBlurSurface& sourceSurface() const { return source_; }
    const ControlsBlurSurface& scratchSurface() const { return scratch_; }
    const ControlsBlurSurface& topSurface() const { return top_; }

private:
    struct Pass;

    bool prepareBlurPasses(const ControlsBackdropLayout& layout);
    void drawDownsample(const Pass& pass);
    void drawBlur(const Pass& pass, double radius, const ControlsBlurSurface& destination);
    void drawComposite(const Pass& pass, double alpha, const ControlsBackdropSettings& settings);
    void restore(const Pass& pass);
    static void drawFullTextureQuad(QOpenGLExtraFunctions& gl);

    FrameTextureDrawing& drawing_;
    ControlsBlurSurface source_ {};
    ControlsBlurSurface scratch_ {};
    ControlsBlurSurface top_ {};
    std::uint32_t downsampleProgram_ = 0;
    std::uint32_t gaussianProgram_ = 0;
    std::uint32_t compositeProgram_ = 0;
};

} // namespace orvan
