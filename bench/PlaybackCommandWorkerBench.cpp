// Latency of proven seeks and native steps through the playback command
// worker against the same commands sent straight to libmpv, on the same
// clip in one run: an exact seek, a keyframe seek, a forward step and a
// backward step. Prints the median of each and the ratio worker / engine.
//
//   orvan_playback_command_bench [clip] [rounds]
#include "EngineBenchSupport.hpp"
#include "Playback/Engine/MPVDecoderExecutionDomain.hpp"
#include "Playback/Engine/MPVEngineDialect.hpp"
#include "Playback/Engine/MPVNode.hpp"
#include "Playback/Engine/MPVPlaybackCommandWorker.hpp"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace orvan;
using bench::api;
using bench::median;
using bench::seconds;
using Clock = bench::Stopwatch;

class Bench {
public:
    bool open(const std::string& clip)
    {
        core_ = bench::startPausedEngine({ { "keep-open", "yes" } });
        if (!core_)
            return false;
        dialect_ = MPVEngineDialect::read(api(), handle());
        domain_ = MPVDecoderExecutionDomain::create(api());
        worker_ = MPVPlaybackCommandWorker::create(domain_);
        worker_->attach(handle(), dialect_);
        if (api().command(handle(), dialect_.command({ "loadfile", clip, "replace", "-1" })) < 0)
            return false;
        return waitFor(MPV_EVENT_PLAYBACK_RESTART);
    }

    void close() { worker_->detachAndWait(); }

    // Straight to the engine: the command, then what ends it.
    double engineSeek(double target, const char* mode)
    {
        drainEvents();
        const auto start = Clock::now();
        api().command(handle(), { "seek", std::to_string(target), mode });
        waitFor(MPV_EVENT_PLAYBACK_RESTART);
        return seconds(start);
    }
    double engineForwardStep()
    {
        drainEvents();
        const auto start = Clock::now();
        api().command(handle(), dialect_.command({ "frame-step" }));
        while (!paused())
            api().waitEvent(handle(), 0.001);
        return seconds(start);
    }
    double engineBackwardStep()
    {
        drainEvents();
        const auto start = Clock::now();
        api().command(handle(), { "frame-back-step" });
        waitFor(MPV_EVENT_PLAYBACK_RESTART);
        return seconds(start);
    }

    // Through the worker: the request, until its completion on the main
    // thread; a forward step until the engine has stopped on the frame.
    double workerSeek(double target, bool accurate)
    {
        bool done = false;
        const auto start = Clock::now();
        worker_->seekWithEvidence(++generation_, target, accurate, true, [&](MPVSeekResult) { done = true; });
        spin(done);
        return seconds(start);
    }
    double workerStep(KeyboardNavigationDirection direction)
    {
        bool done = false;
        const auto start = Clock::now();
        worker_->step(++generation_, position(), direction, 1, [&](auto) { done = true; });
        spin(done);
        domain_->queue().sync([] {});
        return seconds(start);
    }

private:
    mpv_handle* handle() const { return core_.get(); }
    bool paused()
    {
        bool value = false;
        return api().getPropertyFlag(handle(), "pause", &value) >= 0 && value;
    }
    double position()
    {
        double value = 0;
        api().getPropertyDouble(handle(), "time-pos", &value);
        return value;
    }
    void drainEvents()
    {
        while (api().waitEvent(handle(), 0)->event_id != MPV_EVENT_NONE) { }
    }
    bool waitFor(mpv_event_id id)
    {
        for (int i = 0; i < 20000; ++i) {
            if (api().waitEvent(handle(), 0.5)->event_id == id)
                return true;
        }
        return false;
    }
    static void spin(const bool& done)
    {
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }

    MPVCoreHandle core_;
    MPVEngineDialect dialect_;
    std::shared_ptr<MPVDecoderExecutionDomain> domain_;
    std::shared_ptr<MPVPlaybackCommandWorker> worker_;
    std::uint64_t generation_ = 0;
};

struct Row {
    const char* name;
    std::vector<double> worker;
    std::vector<double> engine;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const std::string clip = argc > 1 ? argv[1] : ORVAN_BENCH_CLIP;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;

    Bench bench;
    if (!bench.open(clip)) {
        std::fprintf(stderr, "cannot play %s\n", clip.c_str());
        return 1;
    }
    Row exact { "exact seek", {}, {} };
    Row keyframe { "keyframe seek", {}, {} };
    Row forward { "forward step", {}, {} };
    Row backward { "backward step", {}, {} };
    // Targets spread over the clip, none on a keyframe, so every seek decodes.
    const double targets[] = { 1.32, 6.52, 3.72, 8.92, 5.12, 2.44, 7.64 };
    for (int round = 0; round < rounds; ++round) {
        const double target = targets[round % std::size(targets)];
        const double other = targets[(round + 3) % std::size(targets)];
        exact.worker.push_back(bench.workerSeek(target, true));
        exact.engine.push_back(bench.engineSeek(other, "absolute+exact"));
        keyframe.worker.push_back(bench.workerSeek(other, false));
        keyframe.engine.push_back(bench.engineSeek(target, "absolute+keyframes"));
        bench.engineSeek(target, "absolute+exact");
        forward.worker.push_back(bench.workerStep(KeyboardNavigationDirection::forward));
        forward.engine.push_back(bench.engineForwardStep());
        backward.worker.push_back(bench.workerStep(KeyboardNavigationDirection::backward));
        backward.engine.push_back(bench.engineBackwardStep());
    }
    bench.close();

    std::printf("%-14s %12s %12s %8s   (median of %d, milliseconds)\n", "operation", "worker", "libmpv", "ratio", rounds);
    for (const Row* row : { &exact, &keyframe, &forward, &backward }) {
        const double worker = median(row->worker) * 1000;
        const double engine = median(row->engine) * 1000;
        std::printf("%-14s %12.2f %12.2f %8.2f\n", row->name, worker, engine, engine > 0 ? worker / engine : 0.0);
    }
    return 0;
}
