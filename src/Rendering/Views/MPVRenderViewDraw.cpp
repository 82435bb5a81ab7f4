// Drawing the published (or held) frame into the main and the projection
// surface.
#include "Rendering/Views/MPVRenderView.hpp"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace orvan {

// While the surface presents, the widget is not what is on screen: a paint
// asked of it is the surface's, which draws in full.
void MPVRenderView::paintEvent(QPaintEvent* event)
{
    if (presentsOnSurface_) {
        markForDisplay();
        return;
    }
    QOpenGLWidget::paintEvent(event);
}

void MPVRenderView::paintGL()
{
    if (!presentsOnSurface_) {
        drawPaint();
        return;
    }
    // A read of the widget's framebuffer (a grab) while the surface shows
    // the picture: it gets the picture a draw would show now (the surface
    // shows it at its next paint), and what the surface shows and has still
    // to draw stays as it was.
    if (!QOpenGLContext::currentContext())
        return;
    if (activeRenderContext_)
        drawPublishedFrame(*this, FramePresentationSurface::main, FramePipelineDrawing::Purpose::readBack);
    else
        clearToBlack();
}

bool MPVRenderView::drawPaint()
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
        return false;
    if (skipsPaintOfShownPicture()) {
        // Still on screen: what waits for it to be drawn hears of it as
        // after a draw.
        if (!sharedFrameSource_)
            reportMainFrameDrawn();
        return false;
    }
    if (sharedFrameSource_)
        sharedFrameSource_->drawPublishedFrame(*this, FramePresentationSurface::projection);
    else if (activeRenderContext_)
        drawPublishedFrame(*this, FramePresentationSurface::main);
    else
        clearToBlack();
    return true;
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

void MPVRenderView::drawPublishedFrame(MPVRenderView& target, FramePresentationSurface surface,
    FramePipelineDrawing::Purpose purpose)
{
    bool drawn = false;
    if (pipeline_) {
        QPointer<MPVRenderView> weakTarget(&target);
        drawn = pipelineDrawing_.drawLatestFrame(
            *pipeline_, surface, QOpenGLContext::currentContext(), drawFences_,
            [weakTarget](std::uint32_t texture, FrameRenderSize size, float peakNits) {
                if (weakTarget)
                    weakTarget->drawPublishedTexture(texture, size, peakNits);
            },
            purpose);
    }
    if (!drawn) {
        target.clearToBlack();
        return;
    }
    if (surface == FramePresentationSurface::main && purpose == FramePipelineDrawing::Purpose::presentation)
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
