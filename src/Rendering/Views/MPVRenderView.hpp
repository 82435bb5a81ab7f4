#pragma once

#include "Diagnostics/Trace/Semantic/Ownership/FramePresentationTraceSnapshot.hpp"
#include "Platform/Display/Displays.hpp"
#include "Playback/Engine/Decoder/MPVDecoderFrameEvidence.hpp"
#include "Playback/MainView/FramePresentationHold.hpp"
#include "Playback/MainView/FramePresentationHoldOwner.hpp"
#include "Playback/MainView/Provenance/AppDrivenMovementPublicationProvenance.hpp"
#include "Playback/MainView/Provenance/CausalFrameCapture.hpp"
#include "Playback/MainView/Provenance/PositionPublicationProvenance.hpp"
#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Playback/Model/Identities/PositionOperationToken.hpp"
#include "Playback/Model/Identities/PreviewOperationToken.hpp"
#include "Playback/Model/Identities/TransportOperationToken.hpp"
#include "Playback/Transport/PlaybackTransportAnchor.hpp"
#include "Rendering/Backdrop/Blur/ControlsBackdropBlur.hpp"
#include "Rendering/Drawing/DrawnFrameFingerprint.hpp"
#include "Rendering/Drawing/FramePipelineDrawing.hpp"
#include "Rendering/Drawing/Texture/FrameTextureDrawing.hpp"
#include "Rendering/Frames/DrawnStepPreview.hpp"
#include "Rendering/Frames/Holds/FramePresentationSurface.hpp"
#include "Rendering/Frames/RenderTransportTraceSnapshot.hpp"
#include "Rendering/Pipeline/MPVFramePipeline.hpp"
#include "Rendering/ScrubCache/MPVRenderViewScrubCache.hpp"

#include <QMetaObject>
#include <QOpenGLWidget>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

struct mpv_render_context;
class QScreen;

namespace orvan {

class MPVDecoderExecutionDomain;
class VideoSurfaceWindow;

// The OpenGL view that shows the video. The player window has two: the
// main view, which owns the frame pipeline (the engine renders offscreen on
// the pipeline's own context, in the views' share group), and a projection
// view that mirrors the same slots on a second display and never renders.
// Each view draws with its own context; every geometry change of either
// view reconfigures the main view's pipeline.
//
// While nothing of its window is shown over it, the main view draws into a
// native surface of its own (VideoSurfaceWindow) that covers it, which the
// X server shows as drawn; the widget's own framebuffer is composed into
// the window with the widgets over it, and is drawn while any of them
// shows (the controls, the title strip, a message).
//
// Main thread, except requestRender (any thread).
class MPVRenderView final : public QOpenGLWidget, private FrameTextureDrawingHost {
public:
    template <class Result>
    using PerformResult = std::conditional_t<std::is_void_v<Result>, void, std::optional<Result>>;

    // A main view.
    explicit MPVRenderView(QWidget* parent = nullptr);
    // A projection view drawing the main view's pipeline.
    explicit MPVRenderView(MPVRenderView& sharingWith, QWidget* parent = nullptr);
    ~MPVRenderView() override;

    // Draws again at the next paint, also when the picture it shows is the
    // one on screen: for what the draw reads besides the picture (the
    // policy, the drawable's size). A plain `update()` may be taken for a
    // new picture's paint and left out once that picture is shown.
    void redraw() { markForDisplay(); }
    // `redraw()` for a view that is one of these, else `update()`.
    static void redraw(QWidget& view)
    {
        if (auto* render = dynamic_cast<MPVRenderView*>(&view))
            render->redraw();
        else
            view.update();
    }

    // Callbacks, read when they fire, called on the main thread.
    std::function<void(std::uint64_t serial, std::optional<TransportOperationToken> movementToken)> onFramePublished;
    std::function<void(std::uint64_t serial, const PositionPublicationProvenance&, const MPVDecoderFrameEvidence&)>
        onPositionFramePublished;
    std::function<void(std::uint64_t serial, const AppDrivenMovementPublicationProvenance&,
        const MPVDecoderFrameEvidence&)>
        onAppDrivenMovementFramePublished;
    std::function<void(const CausalFrameCapture&)> onCaptureRejected;
    std::function<void(std::optional<std::uint64_t> serial, const MediaSessionID&, const MPVDecoderFrameEvidence&)>
        onMediaLoadFrameCaptured;
    // After every successful draw of the main surface, inside the draw.
    std::function<void(std::uint64_t serial)> onMainFrameDrawn;
    // After a draw into the native surface, before its swap, with its
    // context current and its back buffer bound (for readers of the pixels
    // that reach the screen).
    std::function<void(int width, int height)> onSurfaceFrameDrawn;
    std::function<void()> onSurfaceFrameSwapped;
    // Whether the video is drawn into the native surface now.
    bool presentsOnSurface() const { return presentsOnSurface_; }
    // Keeps the video in the widget, drawn through the window, whatever
    // covers it (or lets it move to the surface again).
    void setSurfaceAllowed(bool allowed);
    // No move between the surface and the widget is on its way, and the
    // surface, while in force, shows a picture of its own.
    bool isPresentationSettled() const;
    // The provider is also the pipeline's, for its drawing traces.
    void setOnTransportTraceSnapshot(std::function<RenderTransportTraceSnapshot()> provider);
    const std::function<RenderTransportTraceSnapshot()>& onTransportTraceSnapshot() const { return transportSnapshot_; }

    // None for a projection view, and when no OpenGL context could be had.
    MPVFramePipeline* framePipeline() const { return pipeline_.get(); }
    // Runs the body on the pipeline's render queue with the render context
    // current and returns its result. A view without a pipeline (a
    // projection view, or a main view whose pipeline could not be made)
    // cannot render: the body does not run, and the result is none.
    template <class Body>
    auto performRenderAPI(Body&& body) -> PerformResult<std::invoke_result_t<Body&>>
    {
        if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
            if (pipeline_)
                pipeline_->performRenderAPI(std::forward<Body>(body));
        } else {
            if (!pipeline_)
                return std::nullopt;
            return pipeline_->performRenderAPI(std::forward<Body>(body));
        }
    }

    // The engine's renderer: returns the publication serial in force, after
    // which frames are the renderer's; none for a view that configures no
    // pipeline.
    std::optional<std::uint64_t> activate(mpv_render_context* context, std::optional<FrameRenderSize> videoSize,
        std::shared_ptr<MPVDecoderExecutionDomain> execution);
    void deactivate(mpv_render_context* ifActive);
    // The engine render context the view renders with, if any.
    mpv_render_context* activeRenderContext() const { return activeRenderContext_; }
    void requestRender(mpv_render_context* context);
    void updateVideoSize(std::optional<FrameRenderSize> size, mpv_render_context* context);
    // Shows the first picture of newly loaded media at once.
    void presentPreparedFrame();
    void setProjectionRenderingEnabled(bool enabled);
    bool isProjectionRenderingEnabled() const { return projectionRenderingEnabled_; }
    void synchronizeDrawableGeometry();
    // The window's resize handles bracket an interactive resize: slot
    // textures keep their size until it ends.
    void beginLiveResize();
    void endLiveResize();
    bool inLiveResize() const { return inLiveResize_; }

    // Display colour.
    void updateDisplayColorProfile(const std::optional<DisplayDescription>& screen);
    void refreshDisplayColorProfile();
    void setColorProfileEnabled(bool enabled);
    bool colorProfileEnabled() const;
    std::optional<std::string> displayColorProfileName() const;
    void updatePresentationContext(bool extended);
    void setExtendedOutput(bool on) override;
    void drawPublishedTexture(std::uint32_t texture, FrameRenderSize frameSize, float peakNits);
    const FrameTextureDrawing& textureDrawing() const { return textureDrawing_; }

    // The blurred backdrop behind the control strip is drawn over the frame
    // while the strip is visible; the strip's fade drives it.
    double controlsBackdropAlpha() const override { return controlsBackdropAlpha_; }
    void setControlsBackdropAlpha(double alpha);
    const ControlsBackdropBlur& controlsBackdrop() const { return controlsBackdrop_; }

    // Causal captures: binding the next rendered frame to a decoder
    // command and taking or dropping its publication. A view without a
    // pipeline (a projection view) refuses them all.
    void publishCurrentFrame(const PositionPublicationProvenance& provenance, const MPVDecoderFrameEvidence& evidence);
    void publishAppDrivenMovementFrame(const AppDrivenMovementPublicationProvenance& provenance,
        const MPVDecoderFrameEvidence& evidence);
    void captureMediaLoadFrame(const MediaSessionID& id, const MPVDecoderFrameEvidence& evidence);
    bool acceptPositionFrame(const std::optional<FramePresentationHoldOwner>& owner,
        const PositionPublicationProvenance& provenance, std::uint64_t publicationSerial);
    bool acceptMediaLoadFrame(const MediaSessionID& id, std::uint64_t publicationSerial,
        const FramePresentationHoldOwner& owner, const MPVDecoderFrameEvidence& evidence);
    bool pinAppDrivenMovementFrame(const FramePresentationHoldOwner& owner,
        const AppDrivenMovementPublicationProvenance& provenance,
        std::uint64_t publicationSerial);
    bool retainAppDrivenMovementFrame(const FramePresentationHoldOwner& owner,
        const AppDrivenMovementPublicationProvenance& provenance,
        std::uint64_t publicationSerial);
    bool retainPositionFrame(const FramePresentationHoldOwner& owner, const PositionPublicationProvenance& provenance,
        std::uint64_t publicationSerial);
    void discardAppDrivenMovementFrame(const PreviewOperationToken& request);
    void discardPositionFrames(const PositionOperationToken& token);
    void discardFramePublication(std::uint64_t serial, const MPVDecoderFrameEvidence& evidence);

    // Presentation holds: which picture is on screen while an operation
    // decides it. Every call naming an owner acts only for the current one.
    FramePresentationHold holdFramePresentation(const FramePresentationHoldOwner& owner);
    bool pinFramePresentation(const FramePresentationHoldOwner& owner, std::uint64_t publicationSerial);
    bool revealFramePresentation(const FramePresentationHoldOwner& owner, std::uint64_t publicationSerial);
    std::optional<FramePresentationHold> holdSettledPausePresentation(std::uint64_t generation,
        std::uint64_t expectedLatestSerial);
    // A native step giving up its preview first shows the step's origin.
    bool releaseFramePresentation(const std::optional<FramePresentationHoldOwner>& owner, bool showLatest);
    bool retainFramePresentation(const FramePresentationHoldOwner& owner, std::uint64_t publicationSerial);
    bool transferFramePresentation(const FramePresentationHoldOwner& from, const FramePresentationHoldOwner& to,
        std::optional<std::uint64_t> retaining);
    void discardRetainedFramePresentation(const FramePresentationHoldOwner& owner);
    bool followHeldPictureRedraws(const FramePresentationHoldOwner& owner);
    std::optional<PlaybackTransportAnchor> takeStepPreviewForTracking();
    std::optional<FramePresentationHoldOwner> framePresentationHoldOwner() const;
    std::optional<DrawnStepPreview> drawnStepPreview() const;
    bool revealStepPreview(std::uint64_t publicationSerial);
    bool hasRetainedInitialPicture() const;
    FramePresentationTraceSnapshot framePresentationTraceSnapshot() const;

    // The engine framework's scrub cache. Only the main view has one; a
    // projection view answers a miss (none, false) to every request.
    CachedScrubPreviewResult previewCachedScrubFrame(const FramePresentationHoldOwner& owner, double target,
        double frameInterval, double prefetchLead,
        std::optional<double> orderedFrom, bool allowsPartialCoverage,
        bool refresh);
    std::optional<PresentationFrame> previewCachedNeighbour(const FrameStepPreviewRequest& request, double frameInterval);
    void cancelCachedScrubPrefetch(const FramePresentationHoldOwner& owner);
    void updateScrubDecodeTarget(const FramePresentationHoldOwner& owner, double runningTarget, double target,
        double displayed, double frameInterval, double pixelTolerance, bool allowsRestart);
    void planScrubDecode(const FramePresentationHoldOwner& owner, double target, double displayed, double frameInterval,
        double pixelTolerance);
    std::optional<double> consumeScrubDecodeKeyframe(const FramePresentationHoldOwner& owner, double target);
    std::optional<ScrubGOPRetirement> consumeScrubGOPRetirement(const FramePresentationHoldOwner& owner, double target);
    bool offerScrubRelease(const PositionOperationToken& token, double runningTarget, double target);
    void clearScrubDecodeTarget(const FramePresentationHoldOwner& owner);

    bool hasDrawnFrame() const;
    std::optional<DrawnFrameFingerprint> drawnFrameFingerprint(const std::vector<DrawnFrameFingerprint::Point>& points);

    MPVRenderView* sharedFrameSource() const { return sharedFrameSource_.data(); }
    MPVRenderView* projectionDestination() const { return projectionDestination_.data(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintGL() override;
    void resizeGL(int width, int height) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Widgets of the window shown, hidden, moved or restacked over the view.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit MPVRenderView(MPVRenderView* sharingWith, QWidget* parent);
    void connectPipelineCallbacks();
    MPVRenderView& frameSource();
    std::optional<std::uint64_t> configureFramePipeline();
    void reconfigureFrameSource();
    void attachPresentationContext();
    void synchronizeViewportWithDrawable();
    // A draw for any reason: the next paint draws even when the frame it
    // would show is the one on screen.
    void markForDisplay();
    // A draw to show another picture; dropped at paint time when, by then,
    // the view already shows the presentable frame (its framebuffer keeps
    // what it was last drawn with).
    void markPictureForDisplay(bool repaintNow = false);
    bool skipsPaintOfShownPicture();
    // Whether this view's framebuffer holds the frame a draw would show now.
    bool showsPresentableFrame();
    // Marks this view and its live projection destination for a draw, each
    // only when its last draw shows something else than a draw would now;
    // during a live resize the view may be painted at once instead.
    void redisplay(bool paintsDuringLiveResize = false);
    void connectScrubCache();
    FrameRenderSize backingSize() const;
    std::optional<DisplayDescription> presentationScreen() const;
    bool isInProjectionWindow() const;
    void observeScreenChanges();
    void observeScreenParameters(QScreen* current);
    void followScreenChange();
    void stopObservingScreenChanges();
    void releaseMediaReplacementHold();

    // The native surface (main view only).
    void createSurface();
    void releaseSurface();
    void prepareSurface();
    // Whether a widget of the window other than the view's own is shown
    // over any part of it.
    bool isOverlaid() const;
    bool wantsSurface() const;
    // Moves the presentation to the surface or back to the widget when
    // what covers the view has changed; at once, or at the next turn of
    // the event loop (after the event that changed it).
    void updatePresentationPath();
    void schedulePresentationPathUpdate();

    // Drawing: a paint of whichever surface presents the video, now or at
    // its next update.
    void paintNow();
    void schedulePaint();
    // The draw of a paint; false when nothing was drawn (the picture shown
    // is already on screen, or nothing can draw).
    bool drawPaint();
    void drawPublishedFrame(MPVRenderView& target, FramePresentationSurface surface,
        FramePipelineDrawing::Purpose purpose = FramePipelineDrawing::Purpose::presentation);
    void clearToBlack();
    // onMainFrameDrawn with the publication the main surface shows.
    void reportMainFrameDrawn();

    // FrameTextureDrawingHost.
    bool isExtendedContextCurrent() const override { return extendedContextCurrent_; }
    bool appliesDisplayColor() const override { return colorProfileEnabled(); }
    double screenExtendedRange() const override;
    bool wantsExtendedSurface() const override { return wantsExtendedSurface_; }
    bool wantsExtendedLayerContent() const override { return wantsExtendedLayerContent_; }
    void drawControlsBackdrop(const ControlsBackdropInput& input) override;

    mpv_render_context* activeRenderContext_ = nullptr;
    std::shared_ptr<MPVDecoderExecutionDomain> decoderExecution_;
    std::function<RenderTransportTraceSnapshot()> transportSnapshot_;
    bool appliesDisplayColor_ = false;
    FrameTextureDrawing textureDrawing_;
    ControlsBackdropBlur controlsBackdrop_ { textureDrawing_ };
    // Whether the view draws with a float presentation surface. A widget
    // keeps the surface format it was first shown with, so no such surface
    // is made here: float frames are tone-mapped into the standard range.
    bool extendedContextCurrent_ = false;
    bool wantsExtendedSurface_ = false;
    bool wantsExtendedLayerContent_ = false;
    QPointer<MPVRenderView> sharedFrameSource_;
    QPointer<MPVRenderView> projectionDestination_;
    bool projectionRenderingEnabled_ = false;
    std::optional<FrameRenderSize> videoSize_;
    std::shared_ptr<MPVFramePipeline> pipeline_;
    std::unique_ptr<MPVRenderViewScrubCache> scrubCache_;
    FramePipelineDrawing pipelineDrawing_;
    GLFrameDrawFences drawFences_;
    double controlsBackdropAlpha_ = 0;
    bool inLiveResize_ = false;
    // Why the next paint happens: for another picture only, or for
    // something else too (a resize, an overlay, the colour, the screen).
    bool pictureDrawPending_ = false;
    bool fullDrawPending_ = true;
    VideoSurfaceWindow* surface_ = nullptr;
    QPointer<QWidget> surfaceContainer_;
    bool presentsOnSurface_ = false;
    bool presentationPathUpdatePending_ = false;
    bool surfacePrepared_ = false;
    bool surfaceAllowed_ = true;
    std::vector<QMetaObject::Connection> screenObservations_;
    // The mode, scale and refresh rate of the screen the window is on.
    std::vector<QMetaObject::Connection> screenParameterObservations_;
};

} // namespace orvan
