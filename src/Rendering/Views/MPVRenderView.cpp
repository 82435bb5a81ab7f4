// The video view's lifecycle: construction, activation by the engine, the
// render target size, projection mirroring and geometry events.
#include "Rendering/Views/MPVRenderView.hpp"

#include "Platform/Log.hpp"
#include "Rendering/Drawing/FramePipelineDrawing.hpp"
#include "Rendering/Drawing/RenderTargetSize.hpp"
#include "Rendering/Pipeline/FramePipelineState.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>
#include <QWindow>

#include <cmath>

namespace orvan {

namespace {

// Double-buffered, 8-bit colour, a depth buffer, the legacy profile: no
// version is asked for, since with one a driver may hand out a core
// context, which the engine's renderer and our programs cannot use.
QSurfaceFormat viewFormat()
{
    auto format = QSurfaceFormat::defaultFormat();
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setDepthBufferSize(24);
    format.setSamples(0);
    return format;
}

} // namespace

MPVRenderView::MPVRenderView(QWidget* parent)
    : MPVRenderView(nullptr, parent)
{
}

MPVRenderView::MPVRenderView(MPVRenderView& sharingWith, QWidget* parent)
    : MPVRenderView(&sharingWith, parent)
{
}

MPVRenderView::MPVRenderView(MPVRenderView* sharingWith, QWidget* parent)
    : QOpenGLWidget(parent)
    , textureDrawing_(*this)
{
    setFormat(viewFormat());
    // Every draw covers the whole view (the frame, or black where it leaves
    // bars), so the framebuffer need not be cleared before it: without a
    // discard extension the widget would clear colour, depth and stencil
    // before each draw, a pass over every pixel that the frame's copy then
    // overwrites.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
    // Mouse events go to the views behind and around the video.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::StrongFocus);
    if (sharingWith) {
        // The projection view draws the main view's slots: its own pipeline
        // would never be configured, so it gets none (and no render thread).
        sharedFrameSource_ = sharingWith;
        sharingWith->projectionDestination_ = this;
        return;
    }
    if (!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts))
        Log::write("video views need shared OpenGL contexts; the video stays black");
    pipeline_ = MPVFramePipeline::createOpenGL();
    if (!pipeline_) {
        Log::write("the video view has no frame pipeline; the video stays black");
        return;
    }
    connectPipelineCallbacks();
    connectScrubCache();
    createSurface();
}

MPVRenderView::~MPVRenderView()
{
    stopObservingScreenChanges();
    releaseSurface();
    if (pipeline_)
        pipeline_->stopAndReleaseFrames();
    if (context()) {
        makeCurrent();
        controlsBackdrop_.releaseGLObjects();
        textureDrawing_.releaseGLObjects();
        doneCurrent();
    }
}

void MPVRenderView::connectPipelineCallbacks()
{
    QPointer<MPVRenderView> weak(this);
    pipeline_->onFramePublished = [weak](std::uint64_t serial, std::optional<TransportOperationToken> token) {
        if (!weak)
            return;
        // A publication behind a hold whose frame is already drawn changes
        // nothing on screen: a repaint there would only delay the draw of
        // what the hold lets through next.
        weak->redisplay(true);
        if (auto callback = weak->onFramePublished)
            callback(serial, token);
        // The callback may have let the new frame through.
        if (weak)
            weak->redisplay();
    };
    pipeline_->onCaptureRejected = [weak](const CausalFrameCapture& capture) {
        if (weak && weak->onCaptureRejected)
            weak->onCaptureRejected(capture);
    };
    pipeline_->onMediaLoadFrameCaptured = [weak](std::optional<std::uint64_t> serial, const MediaSessionID& media,
                                              const MPVDecoderFrameEvidence& evidence) {
        if (weak && weak->onMediaLoadFrameCaptured)
            weak->onMediaLoadFrameCaptured(serial, media, evidence);
    };
    pipeline_->onPositionFramePublished = [weak](std::uint64_t serial, const PositionPublicationProvenance& provenance,
                                              const MPVDecoderFrameEvidence& evidence) {
        if (weak && weak->onPositionFramePublished)
            weak->onPositionFramePublished(serial, provenance, evidence);
    };
    pipeline_->onAppDrivenMovementFramePublished = [weak](std::uint64_t serial,
                                                       const AppDrivenMovementPublicationProvenance& provenance,
                                                       const MPVDecoderFrameEvidence& evidence) {
        if (weak && weak->onAppDrivenMovementFramePublished)
            weak->onAppDrivenMovementFramePublished(serial, provenance, evidence);
    };
}

void MPVRenderView::setOnTransportTraceSnapshot(std::function<RenderTransportTraceSnapshot()> provider)
{
    transportSnapshot_ = std::move(provider);
    if (pipeline_)
        pipeline_->transportTraceSnapshot = transportSnapshot_;
}

MPVRenderView& MPVRenderView::frameSource()
{
    return sharedFrameSource_ ? *sharedFrameSource_ : *this;
}

std::optional<std::uint64_t> MPVRenderView::activate(mpv_render_context* context,
    std::optional<FrameRenderSize> videoSize,
    std::shared_ptr<MPVDecoderExecutionDomain> execution)
{
    activeRenderContext_ = context;
    videoSize_ = videoSize;
    decoderExecution_ = std::move(execution);
    const auto serial = configureFramePipeline();
    markForDisplay();
    return serial;
}

void MPVRenderView::deactivate(mpv_render_context* ifActive)
{
    if (ifActive != activeRenderContext_)
        return;
    activeRenderContext_ = nullptr;
    configureFramePipeline();
}

void MPVRenderView::requestRender(mpv_render_context* context)
{
    if (pipeline_)
        pipeline_->requestRender(context);
}

void MPVRenderView::updateVideoSize(std::optional<FrameRenderSize> size, mpv_render_context* context)
{
    if (sharedFrameSource_ || context != activeRenderContext_)
        return;
    videoSize_ = size;
    configureFramePipeline();
}

FrameRenderSize MPVRenderView::backingSize() const
{
    const double ratio = devicePixelRatioF();
    const double scale = std::isfinite(ratio) && ratio > 0 ? ratio : 1.0;
    return { width() * scale, height() * scale };
}

std::optional<std::uint64_t> MPVRenderView::configureFramePipeline()
{
    if (sharedFrameSource_ || !pipeline_)
        return std::nullopt;
    const bool mirroring = projectionRenderingEnabled_ && projectionDestination_;
    const FrameRenderSize projection = mirroring ? projectionDestination_->backingSize() : FrameRenderSize {};
    const auto target = RenderTargetSize::compute(backingSize(), projection, videoSize_);
    const bool preserving = inLiveResize_ || (mirroring && projectionDestination_->inLiveResize_);
    const bool enabled = target.isRenderable() && activeRenderContext_ != nullptr;
    return pipeline_->configure(enabled, activeRenderContext_, target, decoderExecution_, preserving);
}

void MPVRenderView::reconfigureFrameSource()
{
    frameSource().configureFramePipeline();
}

void MPVRenderView::markForDisplay()
{
    fullDrawPending_ = true;
    schedulePaint();
}

void MPVRenderView::markPictureForDisplay(bool repaintNow)
{
    pictureDrawPending_ = true;
    if (repaintNow)
        paintNow();
    else
        schedulePaint();
}

void MPVRenderView::redisplay(bool paintsDuringLiveResize)
{
    const auto [mainShown, projectionShown] = pipeline_
        ? pipeline_->inspect([](const FramePipelineState& state) {
              return std::pair(FramePipelineDrawing::showsPresentableFrame(state, FramePresentationSurface::main),
                  FramePipelineDrawing::showsPresentableFrame(state, FramePresentationSurface::projection));
          })
        : std::pair(false, false);
    const auto mark = [paintsDuringLiveResize](MPVRenderView* view, bool shown) {
        if (!view || shown)
            return;
        view->markPictureForDisplay(paintsDuringLiveResize && view->inLiveResize_);
    };
    mark(this, mainShown);
    mark(projectionDestination_.data(), projectionShown);
}

// The widget's context is bound to its surface by the widget itself; what
// is left is to match the viewport to the drawable.
void MPVRenderView::attachPresentationContext()
{
    if (!context() || !isValid())
        return;
    makeCurrent();
    synchronizeViewportWithDrawable();
    doneCurrent();
}

void MPVRenderView::synchronizeViewportWithDrawable()
{
    auto* current = QOpenGLContext::currentContext();
    if (!current)
        return;
    const auto backing = backingSize();
    const auto side = [](double extent) {
        if (!std::isfinite(extent) || extent < 1)
            return 1;
        if (extent > RenderTargetSize::maximumSide)
            return static_cast<int>(RenderTargetSize::maximumSide);
        return static_cast<int>(std::round(extent));
    };
    current->functions()->glViewport(0, 0, side(backing.width), side(backing.height));
}

void MPVRenderView::synchronizeDrawableGeometry()
{
    attachPresentationContext();
}

void MPVRenderView::presentPreparedFrame()
{
    // A view whose window has never been shown has nothing to show it in.
    if (!window()->windowHandle())
        return;
    attachPresentationContext();
    releaseMediaReplacementHold();
    // A picture on screen already is not drawn again (the new media's frame
    // may still be rendering: its publication paints it); what waits for
    // the draw hears of it at once, as after one.
    if (!fullDrawPending_ && showsPresentableFrame()) {
        if (!sharedFrameSource_)
            reportMainFrameDrawn();
        return;
    }
    paintNow();
}

bool MPVRenderView::showsPresentableFrame()
{
    const bool projection = static_cast<bool>(sharedFrameSource_);
    if (!projection && !activeRenderContext_)
        return false;
    auto* pipeline = frameSource().framePipeline();
    return pipeline && pipeline->inspect([projection](const FramePipelineState& state) {
        return FramePipelineDrawing::showsPresentableFrame(state,
            projection ? FramePresentationSurface::projection : FramePresentationSurface::main);
    });
}

void MPVRenderView::setProjectionRenderingEnabled(bool enabled)
{
    if (sharedFrameSource_)
        return;
    if (enabled == projectionRenderingEnabled_) {
        configureFramePipeline();
        return;
    }
    if (enabled) {
        attachPresentationContext();
        projectionRenderingEnabled_ = true;
    } else {
        projectionRenderingEnabled_ = false;
        attachPresentationContext();
    }
    configureFramePipeline();
    markForDisplay();
}

void MPVRenderView::beginLiveResize()
{
    inLiveResize_ = true;
}

void MPVRenderView::endLiveResize()
{
    if (!inLiveResize_)
        return;
    inLiveResize_ = false;
    reconfigureFrameSource();
}

void MPVRenderView::resizeGL(int, int)
{
    markForDisplay();
    reconfigureFrameSource();
}

void MPVRenderView::showEvent(QShowEvent* event)
{
    QOpenGLWidget::showEvent(event);
    schedulePresentationPathUpdate();
    if (surface_ && !surfacePrepared_)
        QMetaObject::invokeMethod(
            this, [this] { prepareSurface(); }, Qt::QueuedConnection);
    observeScreenChanges();
    refreshDisplayColorProfile();
    attachPresentationContext();
    markForDisplay();
    reconfigureFrameSource();
}

void MPVRenderView::hideEvent(QHideEvent* event)
{
    stopObservingScreenChanges();
    QOpenGLWidget::hideEvent(event);
}

} // namespace orvan
