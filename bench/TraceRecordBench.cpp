// The cost of recording a playback event: one call while no session is open
// (what every recording site pays all the time), the caller's cost while a
// session records, and how many records per second reach a session file.
#include "Diagnostics/Trace/PlaybackTrace.hpp"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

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

void recordOne(std::uint64_t operation, double position)
{
    trace().record(PlaybackTraceCategory::seek, "seek.requestedPositionInstalled",
        [&] { return typicalEvent(operation, position); });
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
// last line is written and the file closed.
void RecordsPerSecondWithSession(benchmark::State& state)
{
    const auto threadCount = static_cast<int>(state.range(0));
    constexpr int recordsPerIteration = 40000;
    for (auto _ : state) {
        trace().start(sessionFile());
        std::vector<std::thread> threads;
        for (int thread = 0; thread < threadCount; ++thread) {
            threads.emplace_back([=] {
                for (int index = 0; index < recordsPerIteration / threadCount; ++index)
                    recordOne(static_cast<std::uint64_t>(index), index * 0.04);
            });
        }
        for (auto& thread : threads)
            thread.join();
        trace().stop(false);
    }
    state.SetItemsProcessed(state.iterations() * recordsPerIteration);
}
BENCHMARK(RecordsPerSecondWithSession)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
