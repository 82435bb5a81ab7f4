// Drawing the published (or held) frame into the main and the projection
// surface.
#include "Rendering/Views/MPVRenderView.hpp"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace orvan {

void MPVRenderView::paintGL()
{
    auto& source = frameSource();
    if (auto* pipeline = source.framePipeline()) {
        const bool linear = pipeline->inspect(
            [](const FramePipelineState& state) { return FramePipelineDrawing::presentableFrameIsLinear(state); });
        bool extended = false;
        if (linear) {
            const auto display = presentationScreen();
            extended = display && display->maximumPotentialExtendedRange > 1.0;
        }
        updatePresentationContext(extended);
    }
    if (!QOpenGLContext::currentContext())
        return;
    if (skipsPaintOfShownPicture()) {
        // Still on screen: what waits for it to be drawn hears of it as
        // after a draw.
        if (!sharedFrameSource_)
            reportMainFrameDrawn();
        return;
    }
    if (sharedFrameSource_)
        sharedFrameSource_->drawPublishedFrame(*this, FramePresentationSurface::projection);
    else if (activeRenderContext_)
        drawPublishedFrame(*this, FramePresentationSurface::main);
    else
        clearToBlack();
}

// A paint asked for only to show another picture, which by now is already
// the one in the framebuffer (a hold began, or an earlier paint drew it),
// draws nothing: the framebuffer keeps what it was drawn with.
bool MPVRenderView::skipsPaintOfShownPicture()
{
    const bool pictureOnly = pictureDrawPending_ && !fullDrawPending_;
    pictureDrawPending_ = false;
    fullDrawPending_ = false;
    return pictureOnly && showsPresentableFrame();
}

void MPVRenderView::clearToBlack()
{
    setExtendedOutput(false);
    auto* functions = QOpenGLContext::currentContext()->functions();
    functions->glClearColor(0, 0, 0, 1);
    functions->glClear(GL_COLOR_BUFFER_BIT);
}

void MPVRenderView::drawPublishedFrame(MPVRenderView& target, FramePresentationSurface surface)
{
    bool drawn = false;
    if (pipeline_) {
        QPointer<MPVRenderView> weakTarget(&target);
        drawn = pipelineDrawing_.drawLatestFrame(
            *pipeline_, surface, QOpenGLContext::currentContext(), drawFences_,
            [weakTarget](std::uint32_t texture, FrameRenderSize size, float peakNits) {
                if (weakTarget)
                    weakTarget->drawPublishedTexture(texture, size, peakNits);
            });
    }
    if (!drawn) {
        target.clearToBlack();
        return;
    }
    if (surface == FramePresentationSurface::main)
        reportMainFrameDrawn();
}

void MPVRenderView::reportMainFrameDrawn()
{
    if (!pipeline_)
        return;
    const auto serial = pipeline_->inspect([](const FramePipelineState& state) -> std::optional<std::uint64_t> {
        if (!state.drawnPresentation.main)
            return std::nullopt;
        return state.drawnPresentation.main->publicationSerial;
    });
    if (serial && onMainFrameDrawn)
        onMainFrameDrawn(*serial);
}

void MPVRenderView::drawPublishedTexture(std::uint32_t texture, FrameRenderSize frameSize, float peakNits)
{
    textureDrawing_.drawPublishedTexture(texture, frameSize, peakNits);
}

bool MPVRenderView::hasDrawnFrame() const
{
    const auto* source = sharedFrameSource_ ? sharedFrameSource_.data() : this;
    const auto* pipeline = source->framePipeline();
    if (!pipeline)
        return false;
    return pipeline->inspect(
        [](const FramePipelineState& state) { return state.drawnPresentation.main.has_value(); });
}

std::optional<DrawnFrameFingerprint> MPVRenderView::drawnFrameFingerprint(
    const std::vector<DrawnFrameFingerprint::Point>& points)
{
    auto* pipeline = frameSource().framePipeline();
    if (!pipeline)
        return std::nullopt;
    return DrawnFrameFingerprint::read(*pipeline, points);
}

void MPVRenderView::releaseMediaReplacementHold()
{
    releaseFramePresentation(FramePresentationHoldOwner::mediaReplacement(), true);
}

} // namespace orvan
