#include "RenderSession.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Platform/Log.hpp"
#include "Playback/Engine/Client/MPVEngineDialect.hpp"
#include "Playback/Engine/Client/MPVNode.hpp"
#include "Playback/Engine/Commands/Playback/MPVPlaybackCommandWorker.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Rendering/Pipeline/Backend/MPVOpenGLRenderContext.hpp"
#include "Rendering/Views/MPVRenderView.hpp"
#include "ToolMainLoop.hpp"
#include "ToolPicture.hpp"

#include <QElapsedTimer>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>
#include <mpv/client.h>

namespace orvan::tools {

namespace {

// One run: the engine, its render context, one main video view and the
// frames it draws. Waits turn the main loop, on real time (a tool, not the
// player's logic).
class RenderSession final {
public:
    explicit RenderSession(const RenderOptions& options)
        : options_(options)
        , api_(LibMPVClientAPI::shared())
    {
    }
    ~RenderSession() { shutdown(); }

    RenderExit run()
    {
        if (!startEngine() || !startView())
            return RenderExit::engine;
        PlaybackTrace::shared().start(options_.outputDirectory / "trace.jsonl");
        if (!load()) {
            PlaybackTrace::shared().stop(false);
            return RenderExit::load;
        }
        const bool complete = options_.mode == "play" ? play() : step();
        PlaybackTrace::shared().stop(false);
        std::cout << "orvan-render: wrote " << written_ << " frame(s) to " << options_.outputDirectory.string() << "\n";
        if (complete && written_ < options_.frames)
            std::cout << "orvan-render: the clip ended after " << written_ << " of the " << options_.frames
                      << " frame(s) asked for\n";
        return complete ? RenderExit::success : RenderExit::incomplete;
    }

private:
    bool startEngine()
    {
        core_ = MPVCoreHandle(api_, api_.create());
        if (!core_)
            return false;
        std::vector<std::pair<std::string, std::string>> engineOptions {
            { "vo", "libmpv" },
            { "ao", "null" },
            { "pause", "yes" },
            { "video-timing-offset", "0" },
            { "hwdec", "no" },
            // Software decoding needs no interop: probing them only prints
            // complaints about missing drivers (CUDA's) to standard error.
            { "gpu-hwdec-interop", "no" },
        };
        for (auto& option : MPVEngineDialect::startupOptions())
            engineOptions.push_back(option);
        for (const auto& [name, value] : engineOptions)
            api_.setOptionString(core_.get(), name, value);
        if (api_.initialize(core_.get()) < 0)
            return false;
        dialect_ = MPVEngineDialect::read(api_, core_.get());
        // What the engine says goes to the debug log, as the player's does.
        if (Log::debugEnabled())
            api_.requestLogMessages(core_.get(), "v");
        domain_ = MPVDecoderExecutionDomain::create(api_);
        // Steps seek as the player does, through its command worker.
        worker_ = MPVPlaybackCommandWorker::create(domain_, { .api = &api_ });
        worker_->attach(core_.get(), dialect_);
        return true;
    }

    bool startView()
    {
        view_ = std::make_unique<MPVRenderView>();
        if (!view_->framePipeline()) {
            std::cerr << "orvan-render: no OpenGL context for the frame pipeline\n";
            return false;
        }
        view_->setWindowTitle("orvan-render");
        if (!showExposed(*view_, options_.width, options_.height))
            return false;
        const auto creation
            = view_->framePipeline()->performRenderAPI([this] { return MPVOpenGLRenderContext::create(core_.get()); });
        if (!std::holds_alternative<mpv_render_context*>(creation)) {
            std::cerr << "orvan-render: the engine's render context failed (" << std::get<int>(creation) << ")\n";
            return false;
        }
        context_ = std::get<mpv_render_context*>(creation);
        view_->performRenderAPI([this] { MPVOpenGLRenderContext::setUpdateCallback(context_, &renderUpdate, this); });
        view_->onFramePublished = [this](std::uint64_t serial, std::optional<TransportOperationToken>) {
            latestPublished_ = serial;
            lastPublicationAt_.restart();
        };
        view_->onMainFrameDrawn = [this](std::uint64_t serial) { frameDrawn(serial); };
        view_->activate(context_, std::nullopt, domain_);
        return true;
    }

    // Engine thread: only signals demand.
    static void renderUpdate(void* data)
    {
        auto* self = static_cast<RenderSession*>(data);
        self->view_->requestRender(self->context_);
    }

    bool load()
    {
        const auto command = dialect_.command({ "loadfile", options_.clip.string(), "replace", "-1" });
        const auto restarts = restarts_;
        if (api_.command(core_.get(), command) < 0)
            return false;
        if (!pumpUntil([&] { return restarts_ > restarts || ended_; }, 30) || ended_) {
            std::cerr << "orvan-render: " << options_.clip.string() << " did not load\n";
            return false;
        }
        double width = 0;
        double height = 0;
        api_.getPropertyDouble(core_.get(), "dwidth", &width);
        api_.getPropertyDouble(core_.get(), "dheight", &height);
        if (std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0)
            view_->updateVideoSize(FrameRenderSize { width, height }, context_);
        return true;
    }

    // True once every frame asked for, or every frame the clip has from the
    // start on, was written.
    bool step()
    {
        double rate = 0;
        api_.getPropertyDouble(core_.get(), "container-fps", &rate);
        if (!std::isfinite(rate) || rate <= 0 || rate > 1000)
            rate = 25;
        const int frames = std::min(options_.frames, framesFromStart(rate));
        double loaded = NAN;
        api_.getPropertyDouble(core_.get(), "time-pos", &loaded);
        const double origin = std::isfinite(loaded) ? std::max(options_.start, loaded) : options_.start;
        for (int index = 0; index < frames && !timedOut(); ++index) {
            // The middle of the frame's interval, counted from the first
            // picture where that comes after the start: a stream whose
            // pictures start a little after its clock gives each frame once.
            const double target = origin + (index + 0.5) / rate;
            const auto before = latestPublished_;
            // The player's exact seek: the frame on screen at the target
            // during playback, in every container.
            const auto seeked = std::make_shared<std::atomic<int>>(0);
            worker_->seekExact(static_cast<std::uint64_t>(index) + 1, target,
                [seeked](bool done) { seeked->store(done ? 1 : -1); });
            if (!pumpUntil([&] { return seeked->load() != 0; }, 20) || seeked->load() < 0)
                return false;
            // The frame after the seek, then quiet: nothing newer is coming.
            // Generous on a loaded machine, where a render can lag by seconds.
            pumpUntil([&] { return latestPublished_ > before; }, 20);
            pumpUntil([&] { return lastPublicationAt_.elapsed() > 300; }, 10);
            double position = NAN;
            api_.getPropertyDouble(core_.get(), "time-pos", &position);
            if (auto* pipeline = view_->framePipeline(); pipeline && std::isfinite(position))
                pipeline->recordSampledPosition(position, latestPublished_);
            const auto count = written_;
            captureRequested_ = true;
            view_->repaint();
            pumpUntil([&] { return written_ > count; }, 20);
        }
        return written_ >= frames;
    }

    // The frames that begin at or after the start and before the end of the
    // clip: a seek past the end would only show the last frame again.
    int framesFromStart(double rate)
    {
        double duration = NAN;
        api_.getPropertyDouble(core_.get(), "duration", &duration);
        if (!std::isfinite(duration) || duration <= 0)
            return options_.frames;
        const double frames = std::ceil((duration - options_.start) * rate - 1e-6);
        if (!(frames > 0))
            return 0;
        return frames < options_.frames ? static_cast<int>(frames) : options_.frames;
    }

    bool play()
    {
        api_.setPropertyString(core_.get(), dialect_.propertyName("pause"), "no");
        pumpUntil([this] { return written_ >= options_.frames || ended_; }, options_.timeout);
        api_.setPropertyString(core_.get(), dialect_.propertyName("pause"), "yes");
        return written_ >= options_.frames || ended_;
    }

    // Inside the view's draw: the view's framebuffer is bound and holds the
    // picture just drawn.
    void frameDrawn(std::uint64_t serial)
    {
        // Stepping keeps only the draw it asked for, once the position of the
        // frame is recorded; playing keeps every new publication drawn.
        const bool stepping = options_.mode == "step";
        if (stepping && !captureRequested_)
            return;
        captureRequested_ = false;
        if (serial == 0 || written_ >= options_.frames || !writtenSerials_.insert(serial).second)
            return;
        auto* context = QOpenGLContext::currentContext();
        if (!context)
            return;
        const double ratio = view_->devicePixelRatioF();
        const int width = static_cast<int>(std::lround(view_->width() * ratio));
        const int height = static_cast<int>(std::lround(view_->height() * ratio));
        if (width <= 0 || height <= 0)
            return;
        QImage image(width, height, QImage::Format_RGBA8888);
        auto* gl = context->functions();
        gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gl->glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
        const auto file = options_.outputDirectory / ("serial-" + std::to_string(serial) + ".png");
        if (!writePNG(image.mirrored(false, true), file)) {
            std::cerr << "orvan-render: could not write " << file.string() << "\n";
            return;
        }
        written_ += 1;
    }

    // Turns the main loop and takes the engine's events until the condition
    // holds; false after `seconds` or past the run's time limit.
    bool pumpUntil(const std::function<bool()>& condition, double seconds)
    {
        const bool held = runMainLoopUntil(
            [&] { return condition() || timedOut(); }, seconds, [this] { takeEngineEvents(); });
        return held && condition();
    }

    void takeEngineEvents()
    {
        while (core_) {
            mpv_event* event = api_.waitEvent(core_.get(), 0);
            if (!event || event->event_id == MPV_EVENT_NONE)
                return;
            if (event->event_id == MPV_EVENT_PLAYBACK_RESTART)
                restarts_ += 1;
            else if (event->event_id == MPV_EVENT_END_FILE)
                ended_ = true;
            else if (event->event_id == MPV_EVENT_LOG_MESSAGE && event->data)
                logEngineMessage(*static_cast<const mpv_event_log_message*>(event->data));
        }
    }

    static void logEngineMessage(const mpv_event_log_message& message)
    {
        std::string text = message.text ? message.text : "";
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        Log::debug(std::string("engine: ") + (message.prefix ? message.prefix : "mpv") + ": " + text);
    }

    bool timedOut() const { return runTime_.elapsed() > options_.timeout * 1000; }

    void shutdown()
    {
        if (view_ && context_) {
            view_->performRenderAPI([this] { MPVOpenGLRenderContext::setUpdateCallback(context_, nullptr, nullptr); });
            view_->deactivate(context_);
            view_->performRenderAPI([this] { MPVOpenGLRenderContext::free(context_); });
            context_ = nullptr;
        }
        view_.reset();
        if (worker_)
            worker_->detachAndWait();
        worker_.reset();
        core_.reset();
    }

    const RenderOptions options_;
    MPVClientAPI& api_;
    MPVCoreHandle core_;
    MPVEngineDialect dialect_;
    std::shared_ptr<MPVDecoderExecutionDomain> domain_;
    std::shared_ptr<MPVPlaybackCommandWorker> worker_;
    std::unique_ptr<MPVRenderView> view_;
    mpv_render_context* context_ = nullptr;
    std::uint64_t latestPublished_ = 0;
    QElapsedTimer lastPublicationAt_;
    QElapsedTimer runTime_ = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    int restarts_ = 0;
    bool ended_ = false;
    int written_ = 0;
    std::set<std::uint64_t> writtenSerials_;
    bool captureRequested_ = false;
};

} // namespace

RenderExit runRenderSession(const RenderOptions& options)
{
    RenderSession session(options);
    return session.run();
}

} // namespace orvan::tools
