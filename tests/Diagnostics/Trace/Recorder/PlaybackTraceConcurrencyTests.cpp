/*
 * Eight threads share one recorder, and the file they leave behind is read back to show that no
 * record was lost, doubled or reordered. The fixture swaps in a recorder that reads a ticking
 * clock, and both tests end in the same file check, which follows each thread's own index through
 * the file. One test joins the threads before it stops the recorder, so exact totals can be
 * asserted. The other stops the recorder while the threads are still calling it, so only the order
 * and the ending of the file can be checked.
 */
#include "TraceTestSupport.hpp"

#include <atomic>
#include <map>
#include <thread>

namespace orvan::test {
namespace {

// Every reading is later than the one before, whichever thread reads: a
// recorder that read the time outside its lock would then write times out
// of order.
class TickingClock final : public Clock {
public:
    // fetch_add returns the old count, so the first reading is (0 + 1) * 0.001 = 0.001 and the
    // next 0.002. The atomic step gives two threads reading at once two different times.
    double now() const override { return static_cast<double>(ticks_.fetch_add(1) + 1) * 0.001; }

private:
    mutable std::atomic<std::uint64_t> ticks_ { 0 };
};

class PlaybackTraceConcurrency : public TraceTest {
protected:
    void SetUp() override
    {
        TraceTest::SetUp();
        auto environment = this->environment();
        environment.uptime = &ticking;
        trace = std::make_unique<PlaybackTrace>(environment);
    }

    // Checks the file's invariants and returns how many records each thread
    // got into it, in order.
    std::map<std::int64_t, std::int64_t> checkFile(const std::filesystem::path& path)
    {
        const auto records = fileRecords(path);
        std::map<std::int64_t, std::int64_t> lastIndex;
        for (std::size_t line = 0; line < records.size(); ++line) {
            const auto& record = records[line];
            EXPECT_EQ(record.sequence, line + 1);
            if (line > 0) {
                EXPECT_GE(record.monotonicTime, records[line - 1].monotonicTime) << "line " << line + 1;
            }
            if (record.name != "load.sample")
                continue;
            const auto thread = record.payload.at("thread").asInteger().value_or(-1);
            const auto index = record.payload.at("index").asInteger().value_or(-1);
            // try_emplace leaves an existing entry alone. A thread's first record is therefore
            // compared with -1 and must have index 0; after index 4 is stored, only 5 passes.
            const auto [previous, fresh] = lastIndex.try_emplace(thread, -1);
            EXPECT_EQ(index, previous->second + 1) << "thread " << thread << " skipped or reordered";
            previous->second = index;
        }
        EXPECT_FALSE(records.empty());
        // The expectation above doesn't end the function, and front() or back() on an empty vector
        // is undefined.
        if (!records.empty()) {
            EXPECT_EQ(records.front().name, "session.started");
            EXPECT_EQ(records.back().name, "session.stopped");
        }
        return lastIndex;
    }

    TickingClock ticking;
};

constexpr int threadCount = 8;
constexpr int recordsPerThread = 1000;

TEST_F(PlaybackTraceConcurrency, EightThreadsWriteOneGaplessFile)
{
    const auto path = folder() / "trace.jsonl";
    trace->start(path);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < threadCount; ++thread) {
        threads.emplace_back([this, thread] {
            for (int index = 0; index < recordsPerThread; ++index) {
                trace->record(PlaybackTraceCategory::stateSample, "load.sample", [&] {
                    return PlaybackTraceEvent { .operationID = trace->makeOperationID(),
                        .payload = { { "thread", thread }, { "index", index } } };
                });
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    trace->stop(false);

    const auto counts = checkFile(path);
    // Plus "session.started", "session.summary" and "session.stopped".
    EXPECT_EQ(fileLines(path).size(), static_cast<std::size_t>(threadCount * recordsPerThread + 3));
    ASSERT_EQ(counts.size(), static_cast<std::size_t>(threadCount));
    for (const auto& [thread, last] : counts)
        EXPECT_EQ(last, recordsPerThread - 1) << "thread " << thread;
    // Each of the 8 * 1000 records drew one ID in its builder, so the next is 8001. A builder run
    // twice or skipped would shift it.
    EXPECT_EQ(trace->makeOperationID(), static_cast<std::uint64_t>(threadCount * recordsPerThread + 1));
}

TEST_F(PlaybackTraceConcurrency, StopWhileThreadsRecordEndsTheFileCleanly)
{
    const auto path = folder() / "trace.jsonl";
    trace->start(path);
    std::atomic<int> recorded { 0 };
    std::atomic<bool> running { true };
    std::vector<std::thread> threads;
    for (int thread = 0; thread < threadCount; ++thread) {
        threads.emplace_back([&, thread] {
            for (int index = 0; running.load(); ++index) {
                trace->record(PlaybackTraceCategory::stateSample, "load.sample",
                    { .payload = { { "thread", thread }, { "index", index } } });
                recorded.fetch_add(1);
            }
        });
    }
    // Lets recording get well under way, so that the stop falls among calls in progress.
    while (recorded.load() < 2000)
        std::this_thread::yield();
    trace->stop(false);
    // Cleared only after the stop, so the threads can go on calling a closed recorder until they
    // see it.
    running = false;
    for (auto& thread : threads)
        thread.join();

    // Calls after the stop found the recorder closed; nothing follows the
    // last record, and no record of a thread is lost before it.
    checkFile(path);
}

} // namespace
} // namespace orvan::test
