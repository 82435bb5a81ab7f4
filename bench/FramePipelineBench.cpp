// Frames per second rendered through the frame pipeline's slot ring against
// the engine rendering the same clip straight into one framebuffer, both on
// a render thread of their own, in one run. The engine decodes untimed and
// drops nothing, so each figure is decode plus render throughput; the ratio
// is what the slot ring's bookkeeping, fences and reallocation rules cost.
// Run under an X server (xvfb-run); pass another clip as the first argument.
#include "Rendering/FrameRenderQueue.hpp"
#include "Rendering/GLFrameRenderBackend.hpp"
#include "Rendering/MPVFramePipeline.hpp"
#include "Rendering/MPVOpenGLRenderContext.hpp"

#include <QGuiApplication>

#include <mpv/client.h>
#include <mpv/render.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace orvan;
using BenchClock = std::chrono::steady_clock;

constexpr int runs = 5;
constexpr FrameRenderSize size { 1280, 720 };

// First and last frame times and the count, written on the render thread.
struct FrameTally {
    std::atomic<int> frames { 0 };
    std::atomic<BenchClock::rep> first { 0 };
    std::atomic<BenchClock::rep> last { 0 };

    void count()
    {
        const auto now = BenchClock::now().time_since_epoch().count();
        if (frames.fetch_add(1) == 0)
            first = now;
        last = now;
    }
    double framesPerSecond() const
    {
        const double seconds = std::chrono::duration<double>(BenchClock::duration(last - first)).count();
        return frames > 1 && seconds > 0 ? (frames - 1) / seconds : 0;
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
// renders meanwhile through whatever the update callback drives.
void playToEnd(mpv_handle* engine, const std::string& clip)
{
    const char* load[] = { "loadfile", clip.c_str(), nullptr };
    mpv_command(engine, load);
    bool restarted = false;
    for (;;) {
        QCoreApplication::processEvents();
        mpv_event* event = mpv_wait_event(engine, 0.005);
        if (event->event_id == MPV_EVENT_PLAYBACK_RESTART && !restarted) {
            restarted = true;
            mpv_set_property_string(engine, "pause", "no");
        }
        if (event->event_id == MPV_EVENT_END_FILE || event->event_id == MPV_EVENT_SHUTDOWN)
            return;
    }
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
    const auto before = bench.pipeline->latestFramePublicationSerial();
    // Publications are counted by serial; the first and last are timed by
    // watching the serial from the main thread's loop.
    std::uint64_t seen = before;
    const char* load[] = { "loadfile", clip.c_str(), nullptr };
    mpv_command(engine, load);
    bool restarted = false;
    for (bool ended = false; !ended;) {
        QCoreApplication::processEvents();
        mpv_event* event = mpv_wait_event(engine, 0.0005);
        const auto serial = bench.pipeline->latestFramePublicationSerial();
        for (; restarted && seen < serial; ++seen)
            tally.count();
        seen = serial;
        if (event->event_id == MPV_EVENT_PLAYBACK_RESTART && !restarted) {
            restarted = true;
            mpv_set_property_string(engine, "pause", "no");
        }
        ended = event->event_id == MPV_EVENT_END_FILE || event->event_id == MPV_EVENT_SHUTDOWN;
    }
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
    FrameTally tally;
    std::atomic<bool> scheduled { false };
    bool started = false;

    void render()
    {
        scheduled = false;
        backend->makeCurrent();
        if (backend->takeFrameUpdate(context)) {
            backend->renderPicture(context, target, size);
            backend->deleteFence(backend->fenceAndFlush());
            if (started)
                tally.count();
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
    self->queue.sync([self] { self->started = true; });
    playToEnd(engine, clip);
    self->queue.sync([self] {
        self->backend->makeCurrent();
        MPVOpenGLRenderContext::setUpdateCallback(self->context, nullptr, nullptr);
        self->backend->deleteSlotObjects(self->target);
        MPVOpenGLRenderContext::free(self->context);
        self->backend->clearCurrent();
    });
    mpv_terminate_destroy(engine);
    return self->tally.framesPerSecond();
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
    QGuiApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const std::string clip = argc > 1 ? argv[1] : ORVAN_BENCH_CLIP;

    std::vector<double> ring;
    std::vector<double> straight;
    for (int run = 0; run < runs; ++run) {
        ring.push_back(throughPipeline(clip));
        straight.push_back(straightIntoOneFramebuffer(clip));
        std::printf("run %d: slot ring %.1f fps, one framebuffer %.1f fps\n", run + 1, ring.back(), straight.back());
    }
    const double ringFPS = median(ring);
    const double straightFPS = median(straight);
    if (ringFPS <= 0 || straightFPS <= 0) {
        std::printf("no frames rendered (is there an X server and the clip %s?)\n", clip.c_str());
        return 1;
    }
    std::printf("median of %d runs on %s\n", runs, clip.c_str());
    std::printf("slot ring:        %.1f frames/s\n", ringFPS);
    std::printf("one framebuffer:  %.1f frames/s\n", straightFPS);
    std::printf("ratio ring/peer:  %.3f\n", ringFPS / straightFPS);
    return 0;
}
