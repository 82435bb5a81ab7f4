// The cost of recording a playback event: one call while no session is open
// (what every recording site pays all the time), the caller's cost while a
// session records, how many records per second reach a session file, and
// what a burst far beyond the writer's pace costs in memory and records.
#include "Diagnostics/Trace/PlaybackTrace.hpp"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <fstream>
#include <string>
#include <thread>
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

// Each call writes two records: the semantic layer derives the change of
// the playhead's owner from it.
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

// A figure of this process from /proc/self/status, in kilobytes.
double statusKilobytes(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(key + ":"))
            return std::stod(line.substr(key.size() + 1));
    }
    return 0;
}

// Of a closed session file: the records recorded but not written (the gaps
// in the sequence numbers), and those written, less "session.started",
// "session.summary" and "session.stopped".
struct Tally {
    double written = 0;
    double dropped = 0;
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

void RecordCallWithoutSession(benchmark::State& state)
{
    std::uint64_t operation = 0;
    for (auto _ : state)
        recordOne(++operation, 1.5);
}
BENCHMARK(RecordCallWithoutSession)->Threads(1)->Threads(8)->Repetitions(5)->ReportAggregatesOnly(true);

void startSession(const benchmark::State&) { trace().start(sessionFile()); }
void stopSession(const benchmark::State&) { trace().stop(false); }

// The caller's side only: the writer may lag behind and catch up when the
// session stops, outside the measurement.
void RecordCallWithSession(benchmark::State& state)
{
    std::uint64_t operation = 0;
    for (auto _ : state)
        recordOne(++operation, 1.5);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RecordCallWithSession)
    ->Setup(startSession)
    ->Teardown(stopSession)
    ->Threads(1)
    ->Threads(8)
    ->Iterations(100000)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Records per second that reach the file: each iteration opens a session,
// records from the given number of threads and stops, which waits until the
// last line is written and the file closed. Each call writes two records;
// only records in the file count, and any the writer had no room for are
// shown.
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
        total.dropped += file.dropped;
        state.ResumeTiming();
    }
    state.counters["dropped"] = total.dropped / static_cast<double>(state.iterations());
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
// writer's pace: how much memory the records waiting for the writer take at
// the peak (the growth of the resident set), how many reach the file and
// how many the writer had no room for.
void BurstOfAMillionRecords(benchmark::State& state)
{
    const auto threadCount = static_cast<int>(state.range(0));
    constexpr int burst = 1000000;
    double peakGrowth = 0;
    Tally file;
    for (auto _ : state) {
        // Resets the peak of the resident set to its present size.
        std::ofstream("/proc/self/clear_refs") << "5";
        const double before = statusKilobytes("VmRSS");
        trace().start(sessionFile());
        onThreads(threadCount, burst, [](int index) { recordSample(static_cast<std::uint64_t>(index), index * 0.04); });
        trace().stop(false);
        peakGrowth = statusKilobytes("VmHWM") - before;
        file = tally(sessionFile());
    }
    state.counters["peakMemoryMB"] = peakGrowth / 1024;
    state.counters["written"] = file.written;
    state.counters["dropped"] = file.dropped;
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
