// Frames per second rendered through the frame pipeline's slot ring against
// the engine rendering the same clip straight into one framebuffer, both on
// a render thread of their own, in one run. The engine decodes untimed and
// drops nothing, so each figure is decode plus render throughput; the ratio
// is what the slot ring's bookkeeping, fences and reallocation rules cost.
// Both sides are counted alike: the main thread looks at the frames done so
// far every half millisecond, and the first and last looks that found more
// time the run.
//
// A second row takes the frames to the screen: the slot ring drawn by the
// player's video view (its texture draw into the widget, and Qt's
// composition of the widget into its window) against the engine rendering
// straight into a Qt OpenGL window of the same size; both count a new
// picture when the window's frame that shows it is swapped.
// Run under an X server (xvfb-run); pass another clip as the first argument.
#include "Rendering/Frames/Render/FrameRenderQueue.hpp"
#include "Rendering/Pipeline/Backend/GLFrameRenderBackend.hpp"
#include "Rendering/Pipeline/Backend/MPVOpenGLRenderContext.hpp"
#include "Rendering/Pipeline/FramePipelineState.hpp"
#include "Rendering/Pipeline/MPVFramePipeline.hpp"
#include "Rendering/Views/MPVRenderView.hpp"

#include <QApplication>
#include <QOpenGLWindow>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace orvan;
using BenchClock = std::chrono::steady_clock;

constexpr int runs = 5;
constexpr FrameRenderSize size { 1280, 720 };
constexpr int viewWidth = 1280;
constexpr int viewHeight = 720;

// Frames since playback began, with the first and last time more were seen.
struct FrameTally {
    std::uint64_t frames = 0;
    BenchClock::time_point first {};
    BenchClock::time_point last {};

    // The side has done `total` frames since it began; seen now.
    void observe(std::uint64_t total)
    {
        if (total <= frames)
            return;
        const auto now = BenchClock::now();
        if (frames == 0)
            first = now;
        frames = total;
        last = now;
    }
    double framesPerSecond() const
    {
        const double seconds = std::chrono::duration<double>(last - first).count();
        return frames > 1 && seconds > 0 ? static_cast<double>(frames - 1) / seconds : 0;
    }
};

mpv_handle* startEngine()
{
    mpv_handle* engine = mpv_create();
    if (!engine)
        return nullptr;
    for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>> {
             { "vo", "libmpv" }, { "ao", "null" }, { "audio", "no" }, { "untimed", "yes" }, { "framedrop", "no" },
             { "video-timing-offset", "0" }, { "hwdec", "no" }, { "pause", "yes" }, { "terminal", "no" } })
        mpv_set_option_string(engine, name, value);
    if (mpv_initialize(engine) < 0) {
        mpv_terminate_destroy(engine);
        return nullptr;
    }
    return engine;
}

// Plays the clip once from a paused load to its end; the render context
// renders meanwhile through whatever the update callback drives. Every half
// millisecond the main thread runs its events and tells `look` whether the
// playback has begun (the paused load has settled and play was asked for).
void playToEnd(mpv_handle* engine, const std::string& clip, const std::function<void(bool)>& look)
{
    const char* load[] = { "loadfile", clip.c_str(), nullptr };
    mpv_command(engine, load);
    bool restarted = false;
    for (;;) {
        QCoreApplication::processEvents();
        mpv_event* event = mpv_wait_event(engine, 0.0005);
        look(restarted);
        if (event->event_id == MPV_EVENT_PLAYBACK_RESTART && !restarted) {
            restarted = true;
            mpv_set_property_string(engine, "pause", "no");
        }
        if (event->event_id == MPV_EVENT_END_FILE || event->event_id == MPV_EVENT_SHUTDOWN)
            return;
    }
}

// Counts what `done` returns beyond its value when playback began.
std::function<void(bool)> counting(FrameTally& tally, std::function<std::uint64_t()> done)
{
    return [&tally, done = std::move(done), base = std::optional<std::uint64_t>()](bool began) mutable {
        if (!began)
            return;
        const auto total = done();
        if (!base)
            base = total;
        tally.observe(total - *base);
    };
}

struct Pipeline {
    std::shared_ptr<MPVFramePipeline> pipeline;
    mpv_render_context* context = nullptr;
};

double throughPipeline(const std::string& clip)
{
    mpv_handle* engine = startEngine();
    Pipeline bench { MPVFramePipeline::createOpenGL() };
    if (!engine || !bench.pipeline)
        return 0;
    auto creation = bench.pipeline->performRenderAPI([engine] { return MPVOpenGLRenderContext::create(engine); });
    if (!std::holds_alternative<mpv_render_context*>(creation))
        return 0;
    bench.context = std::get<mpv_render_context*>(creation);
    bench.pipeline->performRenderAPI([&bench] {
        MPVOpenGLRenderContext::setUpdateCallback(
            bench.context, [](void* data) {
                auto* self = static_cast<Pipeline*>(data);
                self->pipeline->requestRender(self->context);
            },
            &bench);
    });
    FrameTally tally;
    bench.pipeline->onFramePublished = [](std::uint64_t, std::optional<TransportOperationToken>) {};
    bench.pipeline->configure(true, bench.context, size, nullptr, false);
    playToEnd(engine, clip, counting(tally, [&bench] { return bench.pipeline->latestFramePublicationSerial(); }));
    bench.pipeline->performRenderAPI([&bench] { MPVOpenGLRenderContext::setUpdateCallback(bench.context, nullptr, nullptr); });
    bench.pipeline->stopAndReleaseFrames();
    bench.pipeline->performRenderAPI([&bench] { MPVOpenGLRenderContext::free(bench.context); });
    mpv_terminate_destroy(engine);
    return tally.framesPerSecond();
}

// The peer: every engine frame rendered into one framebuffer, fenced and
// flushed like a slot, with no ring, protection or publication.
struct Direct {
    SerialTaskQueue queue { frameRenderQueueLabel };
    std::unique_ptr<GLFrameRenderBackend> backend;
    mpv_render_context* context = nullptr;
    FrameSlot target;
    std::atomic<std::uint64_t> rendered { 0 };
    std::atomic<bool> scheduled { false };

    void render()
    {
        scheduled = false;
        backend->makeCurrent();
        if (backend->takeFrameUpdate(context)) {
            backend->renderPicture(context, target, size);
            backend->deleteFence(backend->fenceAndFlush());
            rendered += 1;
        }
        backend->clearCurrent();
    }
};

double straightIntoOneFramebuffer(const std::string& clip)
{
    mpv_handle* engine = startEngine();
    auto direct = std::make_unique<Direct>();
    direct->backend = GLFrameRenderBackend::create(direct->queue.thread());
    if (!engine || !direct->backend)
        return 0;
    auto* self = direct.get();
    bool created = false;
    self->queue.sync([&] {
        self->backend->makeCurrent();
        auto creation = MPVOpenGLRenderContext::create(engine);
        created = std::holds_alternative<mpv_render_context*>(creation);
        if (created) {
            self->context = std::get<mpv_render_context*>(creation);
            self->backend->allocate(self->target, size, FrameSlotStorage::rgba8);
            MPVOpenGLRenderContext::setUpdateCallback(
                self->context, [](void* data) {
                    auto* bench = static_cast<Direct*>(data);
                    if (!bench->scheduled.exchange(true))
                        bench->queue.async([bench] { bench->render(); });
                },
                self);
        }
        self->backend->clearCurrent();
    });
    if (!created)
        return 0;
    FrameTally tally;
    playToEnd(engine, clip, counting(tally, [self] { return self->rendered.load(); }));
    self->queue.sync([self] {
        self->backend->makeCurrent();
        MPVOpenGLRenderContext::setUpdateCallback(self->context, nullptr, nullptr);
        self->backend->deleteSlotObjects(self->target);
        MPVOpenGLRenderContext::free(self->context);
        self->backend->clearCurrent();
    });
    mpv_terminate_destroy(engine);
    return tally.framesPerSecond();
}

// Waits up to 30 s for the window to be shown on the screen.
bool exposed(QWindow* window)
{
    const auto deadline = BenchClock::now() + std::chrono::seconds(30);
    while (!(window && window->isExposed()) && BenchClock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return window && window->isExposed();
}

// The slot ring drawn by the player's video view in a window: a picture
// counts when the view's frame swapped shows another publication.
double throughTheView(const std::string& clip)
{
    mpv_handle* engine = startEngine();
    if (!engine)
        return 0;
    QWidget window;
    window.resize(viewWidth, viewHeight);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new MPVRenderView(&window);
    layout->addWidget(view);
    window.show();
    double framesPerSecond = 0;
    if (exposed(window.windowHandle()) && view->framePipeline()) {
        auto creation = view->performRenderAPI([engine] { return MPVOpenGLRenderContext::create(engine); });
        if (creation && std::holds_alternative<mpv_render_context*>(*creation)) {
            auto* context = std::get<mpv_render_context*>(*creation);
            std::pair<MPVRenderView*, mpv_render_context*> target { view, context };
            view->performRenderAPI([&target] {
                MPVOpenGLRenderContext::setUpdateCallback(
                    target.second,
                    [](void* data) {
                        const auto* target = static_cast<std::pair<MPVRenderView*, mpv_render_context*>*>(data);
                        target->first->requestRender(target->second);
                    },
                    &target);
            });
            view->activate(context, size, nullptr);
            FrameTally tally;
            bool began = false;
            std::uint64_t pictures = 0;
            std::optional<std::uint64_t> shown;
            QObject::connect(view, &QOpenGLWidget::frameSwapped, view, [&] {
                const auto serial = view->framePipeline()->inspect(
                    [](const FramePipelineState& state) -> std::optional<std::uint64_t> {
                        if (!state.drawnPresentation.main)
                            return std::nullopt;
                        return state.drawnPresentation.main->publicationSerial;
                    });
                if (serial && serial != shown) {
                    shown = serial;
                    if (began)
                        tally.observe(++pictures);
                }
            });
            playToEnd(engine, clip, [&began](bool playing) { began = playing; });
            framesPerSecond = tally.framesPerSecond();
            view->performRenderAPI([context] { MPVOpenGLRenderContext::setUpdateCallback(context, nullptr, nullptr); });
            view->deactivate(context);
            view->performRenderAPI([context] { MPVOpenGLRenderContext::free(context); });
        }
    }
    mpv_terminate_destroy(engine);
    return framesPerSecond;
}

// The peer: the engine renders each frame straight into the window's own
// framebuffer when the window repaints; a picture counts when the window's
// frame swapped shows a frame rendered since the swap before.
class EngineWindow final : public QOpenGLWindow {
public:
    explicit EngineWindow(mpv_handle* engine)
        : engine_(engine)
    {
    }
    ~EngineWindow() override
    {
        makeCurrent();
        if (context_) {
            MPVOpenGLRenderContext::setUpdateCallback(context_, nullptr, nullptr);
            MPVOpenGLRenderContext::free(context_);
        }
        doneCurrent();
    }
    bool ready() const { return context_ != nullptr; }
    bool renderedNewFrame = false;

protected:
    void initializeGL() override
    {
        const auto creation = MPVOpenGLRenderContext::create(engine_);
        if (!std::holds_alternative<mpv_render_context*>(creation))
            return;
        context_ = std::get<mpv_render_context*>(creation);
        MPVOpenGLRenderContext::setUpdateCallback(
            context_,
            [](void* data) {
                QMetaObject::invokeMethod(
                    static_cast<EngineWindow*>(data), [data] { static_cast<EngineWindow*>(data)->update(); },
                    Qt::QueuedConnection);
            },
            this);
    }
    void paintGL() override
    {
        if (!context_)
            return;
        const bool newFrame = (mpv_render_context_update(context_) & MPV_RENDER_UPDATE_FRAME) != 0;
        mpv_opengl_fbo target { static_cast<int>(defaultFramebufferObject()), viewWidth, viewHeight, 0 };
        int flip = 1;
        mpv_render_param parameters[] = { { MPV_RENDER_PARAM_OPENGL_FBO, &target },
            { MPV_RENDER_PARAM_FLIP_Y, &flip }, { MPV_RENDER_PARAM_INVALID, nullptr } };
        mpv_render_context_render(context_, parameters);
        renderedNewFrame = renderedNewFrame || newFrame;
    }

private:
    mpv_handle* engine_;
    mpv_render_context* context_ = nullptr;
};

double straightIntoAWindow(const std::string& clip)
{
    mpv_handle* engine = startEngine();
    if (!engine)
        return 0;
    double framesPerSecond = 0;
    {
        EngineWindow window(engine);
        window.resize(viewWidth, viewHeight);
        window.show();
        if (exposed(&window) && window.ready()) {
            FrameTally tally;
            bool began = false;
            std::uint64_t pictures = 0;
            QObject::connect(&window, &QOpenGLWindow::frameSwapped, &window, [&] {
                if (std::exchange(window.renderedNewFrame, false) && began)
                    tally.observe(++pictures);
            });
            playToEnd(engine, clip, [&began](bool playing) { began = playing; });
            framesPerSecond = tally.framesPerSecond();
        }
    }
    mpv_terminate_destroy(engine);
    return framesPerSecond;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const std::string clip = argc > 1 ? argv[1] : ORVAN_BENCH_CLIP;

    std::vector<double> ring, straight, view, window;
    for (int run = 0; run < runs; ++run) {
        ring.push_back(throughPipeline(clip));
        straight.push_back(straightIntoOneFramebuffer(clip));
        view.push_back(throughTheView(clip));
        window.push_back(straightIntoAWindow(clip));
        std::printf("run %d: slot ring %.1f fps, one framebuffer %.1f fps; through the view %.1f fps, straight into a "
                    "window %.1f fps\n",
            run + 1, ring.back(), straight.back(), view.back(), window.back());
    }
    const double ringFPS = median(ring);
    const double straightFPS = median(straight);
    const double viewFPS = median(view);
    const double windowFPS = median(window);
    if (ringFPS <= 0 || straightFPS <= 0) {
        std::printf("no frames rendered (is there an X server and the clip %s?)\n", clip.c_str());
        return 1;
    }
    std::printf("median of %d runs on %s, %dx%d\n", runs, clip.c_str(), viewWidth, viewHeight);
    std::printf("rendered:         slot ring %7.1f frames/s   one framebuffer %7.1f frames/s   ratio %.3f\n", ringFPS,
        straightFPS, ringFPS / straightFPS);
    std::printf("on the screen:    the view  %7.1f frames/s   the window      %7.1f frames/s   ratio %.3f\n", viewFPS,
        windowFPS, windowFPS > 0 ? viewFPS / windowFPS : 0.0);
    return 0;
}
