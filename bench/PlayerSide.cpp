// The whole player: the playback engine controller with its video view in a
// window, loading as media replacement commits a load (the first picture is
// presented, then the load completed) and driven through the controller's
// own operations. A new picture on screen is a frame swap of the view after
// which the main surface shows another publication; its frame number is read
// from the view's framebuffer, which keeps the swapped picture until the next
// draw.
#include "BenchRun.hpp"
#include "FrameCode.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Playback/Controller/LibMPVPlaybackController.hpp"
#include "Rendering/Pipeline/FramePipelineState.hpp"
#include "Rendering/Views/MPVRenderView.hpp"

#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace orvan::bench {

namespace {

class PlayerSide final : public BenchSide {
public:
    ~PlayerSide() override
    {
        if (controller_)
            controller_->shutdown();
        controller_.reset();
        window_.reset();
    }

    bool show(int width, int height) override
    {
        window_ = std::make_unique<QWidget>();
        window_->resize(width, height);
        auto* layout = new QVBoxLayout(window_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = new MPVRenderView(window_.get());
        layout->addWidget(view_);
        QObject::connect(view_, &QOpenGLWidget::frameSwapped, view_, [this] {
            if (!view_->presentsOnSurface())
                frameSwapped();
        });
        // Drawn into the view's own native surface: the code is read from
        // its back buffer before the swap, as the engine side reads its own.
        view_->onSurfaceFrameDrawn = [this](int width, int height) {
            if (const auto serial = shownPublication(); serial && serial != shownSerial_) {
                shownSerial_ = serial;
                surfaceCode_ = readFrameCode(width, height);
            }
        };
        view_->onSurfaceFrameSwapped = [this] {
            const auto at = SideClock::now();
            PlaybackTrace::shared().record(PlaybackTraceCategory::render, "bench.frameSwapped", PlaybackTraceEvent {});
            drawn_.swapped(at, std::exchange(surfaceCode_, std::nullopt));
        };
        // Marks in a recorded trace that split the time from a draw to its
        // swap: the view's draw returns, then the window composes and swaps.
        QObject::connect(view_, &QOpenGLWidget::aboutToCompose, view_, [] {
            PlaybackTrace::shared().record(PlaybackTraceCategory::render, "bench.composeBegan", PlaybackTraceEvent {});
        });
        window_->show();
        runEventsUntil([this] { return window_->windowHandle() && window_->windowHandle()->isExposed(); },
            exposureTimeout);
        if (!view_->framePipeline() || !window_->windowHandle()->isExposed())
            return false;
        controller_ = LibMPVPlaybackController::create(*view_, nullptr, nullptr, {},
            { .engineOptionOverrides = { { "ao", "null" } } });
        if (!controller_->renderContext())
            return false;
        // Activation renders the engine's black picture once, which shows
        // no frame number and so counts as no picture of the clip.
        controller_->activateVideoRenderer();
        controller_->setOnVideoFrameReady([this](const std::filesystem::path&) {
            controller_->presentPreparedVideoFrame();
            controller_->completePendingLoad();
            if (!loadPaused_)
                controller_->setPaused(false);
        });
        return true;
    }

    void load(const std::string& clip, bool paused) override
    {
        loadPaused_ = paused;
        controller_->load(clip, std::nullopt, 1.0, paused, false);
    }

    void play() override { controller_->setPaused(false); }

    void seek(double target, bool exact) override { controller_->seek(target, exact); }

    void step(bool forward) override
    {
        controller_->stepFrame(forward ? KeyboardNavigationDirection::forward : KeyboardNavigationDirection::backward,
            std::nullopt);
    }

    bool track(double rate) override
    {
        controller_->setTrackingRate(rate);
        return true;
    }
    void endTracking() override { controller_->stopTracking(true); }

    std::optional<double> position() override { return controller_->authoritativePosition(); }

private:
    void frameSwapped()
    {
        const auto at = SideClock::now();
        PlaybackTrace::shared().record(PlaybackTraceCategory::render, "bench.frameSwapped", PlaybackTraceEvent {});
        const auto serial = shownPublication();
        std::optional<int> code;
        if (serial && serial != shownSerial_) {
            shownSerial_ = serial;
            view_->makeCurrent();
            code = readFrameCode(view_->width(), view_->height());
            view_->doneCurrent();
        }
        drawn_.swapped(at, code);
    }

    std::optional<std::uint64_t> shownPublication() const
    {
        return view_->framePipeline()->inspect([](const FramePipelineState& state) -> std::optional<std::uint64_t> {
            if (!state.drawnPresentation.main)
                return std::nullopt;
            return state.drawnPresentation.main->publicationSerial;
        });
    }

    std::unique_ptr<QWidget> window_;
    std::optional<int> surfaceCode_;
    MPVRenderView* view_ = nullptr;
    std::shared_ptr<LibMPVPlaybackController> controller_;
    std::optional<std::uint64_t> shownSerial_;
    bool loadPaused_ = true;
};

} // namespace

std::unique_ptr<BenchSide> makePlayerSide()
{
    return std::make_unique<PlayerSide>();
}

EngineOptions playerStartupOptions()
{
    return MPVEngineSession::startupOptions();
}

} // namespace orvan::bench
