// The cost of recording a playback event: one call while no session is open
// (what every recording site pays all the time), the caller's cost while a
// session records, how many records per second reach a session file, and
// what a burst far beyond the writer's pace costs in time and memory. A
// recording thread that finds the writer's queue full waits for room, so
// the figures of a burst include that wait, and no record is lost.
//
// The caller's cost is the counter "cpuNsPerCall": the processor time of
// each recording thread (CLOCK_THREAD_CPUTIME_ID) over its own calls,
// averaged over the threads. With several threads the "Time" column is
// not a call's cost: Google Benchmark divides the threads' mean wall time
// by the calls of all threads together.
#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <malloc.h>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

namespace {

using namespace orvan;

QTemporaryDir& folder()
{
    static QTemporaryDir directory;
    return directory;
}

std::filesystem::path sessionFile()
{
    return std::filesystem::path(folder().path().toStdString()) / "bench.jsonl";
}

PlaybackTrace& trace()
{
    static PlaybackTrace recorder([] {
        PlaybackTraceEnvironment environment;
        environment.uptime = &SystemClock::shared();
        environment.defaultFolder = [] { return std::filesystem::path(folder().path().toStdString()); };
        return environment;
    }());
    return recorder;
}

// A typical event of a seek or a frame step.
PlaybackTraceEvent typicalEvent(std::uint64_t operation, double position)
{
    return PlaybackTraceEvent {
        .operationID = operation,
        .position = position,
        .requestedPosition = position + 0.04,
        .payload = { { "reason", "keyboard" }, { "accurate", true }, { "attempt", 2 }, { "origin", position - 0.04 } },
    };
}

// The first call also derives a record: the change of the playhead's owner.
void recordOne(std::uint64_t operation, double position)
{
    trace().record(PlaybackTraceCategory::seek, "seek.requestedPositionInstalled",
        [&] { return typicalEvent(operation, position); });
}

// One record that the semantic layer derives nothing from.
void recordSample(std::uint64_t operation, double position)
{
    trace().record(PlaybackTraceCategory::stateSample, "load.sample", [&] { return typicalEvent(operation, position); });
}

// Runs the work on the given number of threads at once, `count` calls in all.
template <class Work>
void onThreads(int threadCount, int count, Work work)
{
    std::vector<std::thread> threads;
    for (int thread = 0; thread < threadCount; ++thread) {
        threads.emplace_back([=] {
            for (int index = 0; index < count / threadCount; ++index)
                work(index);
        });
    }
    for (auto& thread : threads)
        thread.join();
}

// Bytes of the heap in use, in all arenas and mappings of the allocator.
double heapInUse()
{
    const auto info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// What the process had in use before any recording: what the recorder
// holds is measured from here, storage it keeps between bursts included.
const double heapAtStart = heapInUse();

// The most heap in use beyond what was in use at the start, sampled every
// millisecond while it lives.
class HeapPeak {
public:
    HeapPeak()
        : base_(heapAtStart)
        , sampler_([this] {
            while (!done_) {
                peak_ = std::max(peak_.load(), heapInUse() - base_);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        })
    {
    }
    double stop()
    {
        done_ = true;
        sampler_.join();
        return peak_;
    }

private:
    const double base_;
    std::atomic<bool> done_ = false;
    std::atomic<double> peak_ = 0;
    std::thread sampler_;
};

// Of a closed session file: the records recorded but not written (the gaps
// in the sequence numbers), and those written, less "session.started",
// "session.summary" and "session.stopped".
struct Tally {
    double written = 0;
    double lost = 0;
};

Tally tally(const std::filesystem::path& path)
{
    std::ifstream file(path);
    double lines = 0;
    std::string last;
    for (std::string line; std::getline(file, line); last = line)
        ++lines;
    const auto stopped = PlaybackTraceRecord::decode(last);
    const double sequence = stopped ? static_cast<double>(stopped->sequence) : lines;
    return { lines - 3, sequence - lines };
}

// Processor time of the calling thread so far, in nanoseconds.
double threadProcessorNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// The processor time this thread spent in its calls, per call, as the
// counter "cpuNsPerCall" (averaged over the threads).
void reportProcessorTimePerCall(benchmark::State& state, double nanoseconds)
{
    state.counters["cpuNsPerCall"] = benchmark::Counter(
        nanoseconds / static_cast<double>(state.iterations()), benchmark::Counter::kAvgThreads);
}

void RecordCallWithoutSession(benchmark::State& state)
{
    std::uint64_t operation = 0;
    const double began = threadProcessorNanoseconds();
    for (auto _ : state)
        recordOne(++operation, 1.5);
    reportProcessorTimePerCall(state, threadProcessorNanoseconds() - began);
}
BENCHMARK(RecordCallWithoutSession)->Threads(1)->Threads(8)->Repetitions(5)->ReportAggregatesOnly(true);

void startSession(const benchmark::State&) { trace().start(sessionFile()); }
void stopSession(const benchmark::State&) { trace().stop(false); }

// 100,000 calls from each of one and of eight threads into one session.
void callsInASession(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Setup(startSession)
        ->Teardown(stopSession)
        ->Threads(1)
        ->Threads(8)
        ->Iterations(100000)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
}

// The caller's own cost, at a pace the writer keeps up with: runs of calls
// (2,000 from all threads together, half the writer's queue) with a pause
// between them, outside the measurement, in which the writer catches up.
void RecordCallWithSession(benchmark::State& state)
{
    const int run = 2000 / state.threads();
    std::uint64_t operation = 0;
    double spent = 0;
    double began = threadProcessorNanoseconds();
    for (auto _ : state) {
        recordOne(++operation, 1.5);
        if (operation % run == 0) {
            spent += threadProcessorNanoseconds() - began;
            state.PauseTiming();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            state.ResumeTiming();
            began = threadProcessorNanoseconds();
        }
    }
    spent += threadProcessorNanoseconds() - began;
    reportProcessorTimePerCall(state, spent);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RecordCallWithSession)->Apply(callsInASession);

// The same without a pause: 100,000 calls straight from each thread, far more
// than the writer's queue holds, so a caller also waits for the room the
// writer makes. The writer catches up with the last records when the
// session stops, outside the measurement.
void RecordCallInABurst(benchmark::State& state)
{
    std::uint64_t operation = 0;
    const double began = threadProcessorNanoseconds();
    for (auto _ : state)
        recordOne(++operation, 1.5);
    reportProcessorTimePerCall(state, threadProcessorNanoseconds() - began);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RecordCallInABurst)->Apply(callsInASession);

// Records per second that reach the file: each iteration opens a session,
// records from the given number of threads and stops, which waits until the
// last line is written and the file flushed to storage and closed. Only
// records in the file count; any missing from it are shown.
void RecordsPerSecondWithSession(benchmark::State& state)
{
    const auto threadCount = static_cast<int>(state.range(0));
    constexpr int callsPerIteration = 40000;
    Tally total;
    for (auto _ : state) {
        trace().start(sessionFile());
        onThreads(threadCount, callsPerIteration,
            [](int index) { recordOne(static_cast<std::uint64_t>(index), index * 0.04); });
        trace().stop(false);
        state.PauseTiming();
        const auto file = tally(sessionFile());
        total.written += file.written;
        total.lost += file.lost;
        state.ResumeTiming();
    }
    state.counters["lost"] = total.lost / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<std::int64_t>(total.written));
}
BENCHMARK(RecordsPerSecondWithSession)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A million records as fast as the threads can make them, far beyond the
// writer's pace: how long until the file is complete, how much heap the
// recorder holds at the peak (the records waiting for the writer and the
// storage it keeps for reuse), how many records reach the file and how many
// are missing from it.
void BurstOfAMillionRecords(benchmark::State& state)
{
    const auto threadCount = static_cast<int>(state.range(0));
    constexpr int burst = 1000000;
    double peak = 0;
    Tally file;
    for (auto _ : state) {
        HeapPeak heap;
        trace().start(sessionFile());
        onThreads(threadCount, burst, [](int index) { recordSample(static_cast<std::uint64_t>(index), index * 0.04); });
        trace().stop(false);
        peak = heap.stop();
        file = tally(sessionFile());
    }
    state.counters["peakHeapMB"] = peak / (1024 * 1024);
    state.counters["written"] = file.written;
    state.counters["lost"] = file.lost;
    state.SetItemsProcessed(state.iterations() * burst);
}
BENCHMARK(BurstOfAMillionRecords)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
