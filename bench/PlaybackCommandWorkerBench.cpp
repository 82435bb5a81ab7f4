// Latency of proven seeks and native steps through the playback command
// worker against the same commands sent straight to libmpv, on the same
// clip in one run: an exact seek, a keyframe seek, a forward step and a
// backward step. Both sides of a row start at the same place, go to the same
// target and stop at the same observable event: a seek when the caller learns
// that the engine settled (its completion; the engine's playback restart), a
// step when the engine is paused again on the neighbouring frame (and the
// worker has completed). Prints the median of each and the ratio
// worker / engine.
//
//   orvan_playback_command_bench [clip] [rounds]
#include "EngineBenchSupport.hpp"
#include "Playback/Engine/Client/MPVEngineDialect.hpp"
#include "Playback/Engine/Client/MPVNode.hpp"
#include "Playback/Engine/Commands/Playback/MPVPlaybackCommandWorker.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Shared/DecimalText.hpp"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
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
        // A step ends when the engine pauses again: the change wakes the
        // waits of both sides at once, instead of their next look.
        mpv_observe_property(handle(), 0, "pause", MPV_FORMAT_FLAG);
        dialect_ = MPVEngineDialect::read(api(), handle());
        domain_ = MPVDecoderExecutionDomain::create(api());
        worker_ = MPVPlaybackCommandWorker::create(domain_);
        worker_->attach(handle(), dialect_);
        if (api().command(handle(), dialect_.command({ "loadfile", clip, "replace", "-1" })) < 0)
            return false;
        if (!waitFor(MPV_EVENT_PLAYBACK_RESTART))
            return false;
        double rate = 0;
        if (api().getPropertyDouble(handle(), "container-fps", &rate) < 0 || !(rate > 0))
            return false;
        frameInterval_ = 1 / rate;
        return true;
    }

    void close() { worker_->detachAndWait(); }

    // Where a measured operation starts, the same for both sides: an exact
    // seek straight to the engine, settled, not measured.
    void settleAt(double target)
    {
        // A restart left over from a step must not pass for this seek's.
        drainEvents();
        api().command(handle(), { "seek", DecimalText::shortest(target), "absolute+exact" });
        bool seeking = true;
        while (waitFor(MPV_EVENT_PLAYBACK_RESTART)) {
            if (api().getPropertyFlag(handle(), "seeking", &seeking) >= 0 && !seeking
                && std::fabs(position() - target) < frameInterval_ / 2)
                break;
        }
        drainEvents();
    }

    // Straight to the engine: the command, until the event that tells a
    // caller the engine has settled (its playback restart).
    double engineSeek(double target, const char* mode)
    {
        const auto start = Clock::now();
        api().command(handle(), { "seek", DecimalText::shortest(target), mode });
        waitFor(MPV_EVENT_PLAYBACK_RESTART);
        return seconds(start);
    }
    // A step ends, on both sides, when the engine is paused again on the
    // neighbouring frame.
    double engineStep(KeyboardNavigationDirection direction)
    {
        const double from = position();
        const auto start = Clock::now();
        const bool forward = direction == KeyboardNavigationDirection::forward;
        api().command(handle(), dialect_.command({ forward ? "frame-step" : "frame-back-step" }));
        if (!awaitStep(from, direction, [] { return true; }))
            return std::nan("");
        return seconds(start);
    }

    // Through the worker: the request, until its completion on the main
    // thread; a step until the engine stopped on its frame as well.
    double workerSeek(double target, bool accurate)
    {
        bool done = false;
        const auto start = Clock::now();
        worker_->seekWithEvidence(++generation_, target, accurate, true, [&](MPVSeekResult) { done = true; });
        awaitCompletion(done);
        return seconds(start);
    }
    double workerStep(KeyboardNavigationDirection direction)
    {
        bool done = false;
        const double from = position();
        const auto start = Clock::now();
        worker_->step(++generation_, from, direction, 1, [&](auto) { done = true; });
        const bool stepped = awaitStep(from, direction, [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            return done;
        });
        const double took = stepped ? seconds(start) : std::nan("");
        awaitCompletion(done);
        domain_->queue().sync([] {}); // the step's follow-up, if any, is done
        return took;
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
    // Until the engine is paused one frame away from `from` and `also`
    // holds; false when that has not happened within two seconds.
    bool awaitStep(double from, KeyboardNavigationDirection direction, const std::function<bool()>& also)
    {
        const double goal = from + (direction == KeyboardNavigationDirection::forward ? frameInterval_ : -frameInterval_);
        const auto start = Clock::now();
        while (seconds(start) < 2) {
            const bool settled = paused() && std::fabs(position() - goal) < frameInterval_ / 4;
            if (also() && settled)
                return true;
            api().waitEvent(handle(), 0.0005);
        }
        return false;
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
    // Sleeps until the completion arrives, as the other side sleeps in the
    // engine's wait: a thread spinning meanwhile would take a core from the
    // engine's decoder threads, and only on this side.
    static void awaitCompletion(const bool& done)
    {
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    MPVCoreHandle core_;
    MPVEngineDialect dialect_;
    std::shared_ptr<MPVDecoderExecutionDomain> domain_;
    std::shared_ptr<MPVPlaybackCommandWorker> worker_;
    std::uint64_t generation_ = 0;
    double frameInterval_ = 0;
};

struct Row {
    const char* name;
    std::vector<double> worker;
    std::vector<double> engine;
};

} // namespace

// One run of every row on one clip; false when the clip does not play.
bool measure(const std::string& clip, int rounds)
{
    Bench bench;
    if (!bench.open(clip)) {
        std::fprintf(stderr, "cannot play %s\n", clip.c_str());
        return false;
    }
    Row exact { "exact seek", {}, {} };
    Row keyframe { "keyframe seek", {}, {} };
    Row forward { "forward step", {}, {} };
    Row backward { "backward step", {}, {} };
    Row repeated { "step again", {}, {} };
    // Each round starts both sides at the same place and seeks both to the
    // same target; none is on a keyframe, so every seek decodes.
    const double places[] = { 1.32, 6.52, 3.72, 8.92, 5.12, 2.44, 7.64 };
    for (int round = 0; round < rounds; ++round) {
        const double from = places[round % std::size(places)];
        const double target = places[(round + 3) % std::size(places)];
        // Which side goes first alternates, so neither inherits the other's
        // traces in the engine's caches more often.
        const auto both = [&](Row& row, const std::function<double()>& worker, const std::function<double()>& engine) {
            for (int side = 0; side < 2; ++side) {
                bench.settleAt(from);
                if ((side + round) % 2 == 0)
                    row.worker.push_back(worker());
                else
                    row.engine.push_back(engine());
            }
        };
        both(
            exact, [&] { return bench.workerSeek(target, true); },
            [&] { return bench.engineSeek(target, "absolute+exact"); });
        both(
            keyframe, [&] { return bench.workerSeek(target, false); },
            [&] { return bench.engineSeek(target, "absolute+keyframes"); });
        both(
            forward, [&] { return bench.workerStep(KeyboardNavigationDirection::forward); },
            [&] { return bench.engineStep(KeyboardNavigationDirection::forward); });
        both(
            backward, [&] { return bench.workerStep(KeyboardNavigationDirection::backward); },
            [&] { return bench.engineStep(KeyboardNavigationDirection::backward); });
        // A forward step right after another one: the engine shows the frame
        // at its time in the playing clock, not at once as after a seek.
        both(
            repeated,
            [&] {
                bench.engineStep(KeyboardNavigationDirection::forward);
                return bench.workerStep(KeyboardNavigationDirection::forward);
            },
            [&] {
                bench.engineStep(KeyboardNavigationDirection::forward);
                return bench.engineStep(KeyboardNavigationDirection::forward);
            });
    }
    bench.close();

    std::printf("%s\n%-14s %12s %12s %8s %8s   (median of %d, milliseconds)\n", clip.c_str(), "operation", "worker", "libmpv", "ratio",
        "missed", rounds);
    const auto missed = [](const std::vector<double>& values) {
        return std::count_if(values.begin(), values.end(), [](double value) { return std::isnan(value); });
    };
    for (const Row* row : { &exact, &keyframe, &forward, &repeated, &backward }) {
        const double worker = median(row->worker) * 1000;
        const double engine = median(row->engine) * 1000;
        std::printf("%-14s %12.2f %12.2f %8.2f %4ld/%-3ld\n", row->name, worker, engine, engine > 0 ? worker / engine : 0.0,
            static_cast<long>(missed(row->worker)), static_cast<long>(missed(row->engine)));
    }
    return true;
}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    std::vector<std::string> clips;
    if (argc > 1) {
        clips.push_back(argv[1]);
    } else {
        clips.push_back(ORVAN_BENCH_CLIP);
        if (std::filesystem::exists(ORVAN_BENCH_LONG_GOP_CLIP))
            clips.push_back(ORVAN_BENCH_LONG_GOP_CLIP);
    }
    for (const auto& clip : clips) {
        if (!measure(clip, rounds))
            return 1;
    }
    return 0;
}
