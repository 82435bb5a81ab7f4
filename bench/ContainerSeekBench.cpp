// The cost of exact positioning in every common container: per clip, the
// median latency of an exact seek through the playback command worker (which
// starts the demuxer early enough where the container needs it) against the
// same seek sent straight to libmpv with its default options, each on an
// engine of its own, the worker's first seek, and how many of the seeks landed
// on their target's frame.
// The worker's time ends at its completion on the main thread, the engine's at
// its "playback-restart".
//
//   orvan_container_seek_bench [rounds]
#include "EngineBenchSupport.hpp"
#include "Playback/Engine/Client/MPVEngineDialect.hpp"
#include "Playback/Engine/Client/MPVNode.hpp"
#include "Playback/Engine/Commands/Playback/MPVPlaybackCommandWorker.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "TestMedia.hpp"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace orvan;
using bench::api;
using bench::median;
using bench::seconds;
using bench::Stopwatch;
using orvan::test::TestMedia;

// One engine with the program's start-up options, paused on a loaded clip.
class Engine {
public:
    bool open(const std::string& clip)
    {
        core_ = bench::startPausedEngine();
        if (!core_)
            return false;
        dialect_ = MPVEngineDialect::read(api(), handle());
        return api().command(handle(), dialect_.command({ "loadfile", clip, "replace", "-1" })) >= 0
            && waitFor(MPV_EVENT_PLAYBACK_RESTART);
    }

    mpv_handle* handle() const { return core_.get(); }
    const MPVEngineDialect& dialect() const { return dialect_; }

    double position()
    {
        double value = NAN;
        api().getPropertyDouble(handle(), "time-pos", &value);
        return value;
    }

    double seek(double target)
    {
        while (api().waitEvent(handle(), 0)->event_id != MPV_EVENT_NONE) { }
        const auto start = Stopwatch::now();
        api().command(handle(), { "seek", std::to_string(target), "absolute+exact" });
        waitFor(MPV_EVENT_PLAYBACK_RESTART);
        return seconds(start);
    }

private:
    bool waitFor(mpv_event_id id)
    {
        for (int i = 0; i < 200; ++i) {
            if (api().waitEvent(handle(), 0.1)->event_id == id)
                return true;
        }
        return false;
    }

    MPVCoreHandle core_;
    MPVEngineDialect dialect_;
};

struct Side {
    std::vector<double> latencies;
    int exact = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // Frames spread over the 150-frame clip, forward and back, on both sides
    // of the keyframes every 50 frames.
    const int frames[] = { 30, 63, 101, 15, 75, 138, 49, 5, 120, 50 };
    constexpr double interval = 1.0 / TestMedia::frameRate;

    std::printf("%-22s %10s %10s %8s %12s %12s %12s   (median of %d, milliseconds)\n", "container", "worker", "libmpv",
        "ratio", "worker first", "worker exact", "libmpv exact", rounds * static_cast<int>(std::size(frames)));
    for (const auto& clip : TestMedia::containerClips()) {
        Engine worked;
        Engine straight;
        if (!worked.open(clip.path) || !straight.open(clip.path)) {
            std::fprintf(stderr, "cannot play %s\n", clip.path.c_str());
            return 1;
        }
        auto domain = MPVDecoderExecutionDomain::create(api());
        auto worker = MPVPlaybackCommandWorker::create(domain);
        worker->attach(worked.handle(), worked.dialect());
        std::uint64_t generation = 0;
        // Containers start their clocks in different places: every target is
        // a frame's time counted from the first frame's.
        const double origin = worked.position();

        Side viaWorker;
        Side direct;
        for (int round = 0; round < rounds; ++round) {
            for (const int frame : frames) {
                const double target = origin + frame * interval;
                bool done = false;
                const auto start = Stopwatch::now();
                worker->seekWithEvidence(++generation, target, true, true, [&](MPVSeekResult) { done = true; });
                while (!done)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                viaWorker.latencies.push_back(seconds(start));
                domain->queue().sync([] {});
                viaWorker.exact += std::fabs(worked.position() - target) < 1e-3;

                direct.latencies.push_back(straight.seek(target));
                direct.exact += std::fabs(straight.position() - target) < 1e-3;
            }
        }
        worker->detachAndWait();

        const double workerMedian = median(viaWorker.latencies) * 1000;
        const double engineMedian = median(direct.latencies) * 1000;
        const auto seeks = static_cast<int>(viaWorker.latencies.size());
        // The first seek is where a file whose demuxer starts late learns how
        // early it must start.
        std::printf("%-22s %10.2f %10.2f %8.2f %12.2f %9d/%-3d %9d/%-3d\n", clip.name.c_str(), workerMedian,
            engineMedian, engineMedian > 0 ? workerMedian / engineMedian : 0.0, viaWorker.latencies.front() * 1000,
            viaWorker.exact, seeks, direct.exact, seeks);
    }
    return 0;
}
