/*
 * Each test drives a recorder through its public calls and then reads the finished trace file, the
 * log or the reveal stub to see what came of them. A call to start opens a session, records pass
 * through a queue to a writer that also calls the observer, and stop adds a summary and a closing
 * record. Because stop(false) returns with the file complete, tests can read it straight
 * afterwards; after a stop that reveals, they destroy the recorder first to drain the writer. The
 * burst tests hold the writer inside the observer to fill the queue, and the last test makes
 * writes fail through a process limit.
 */
#include "TraceTestSupport.hpp"

#include <gmock/gmock.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <limits>
#include <set>
#include <sys/resource.h>
#include <thread>

namespace orvan::test {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

using PlaybackTraceRecorder = TraceTest;

TEST_F(PlaybackTraceRecorder, SessionFileRunsFromStartedToStopped)
{
    // Neither parent folder exists yet, so start has to create both.
    const auto path = folder() / "missing" / "deeper" / "trace.jsonl";
    EXPECT_EQ(trace->currentSessionID(), std::nullopt);

    trace->start(path);
    ASSERT_TRUE(trace->isEnabled());
    const auto id = trace->currentSessionID();
    ASSERT_TRUE(id);
    EXPECT_EQ(id->size(), 36u);

    clock.advance(0.25);
    trace->record(PlaybackTraceCategory::seek, "seek.requestedPositionInstalled",
        { .operationID = 7, .requestedPosition = 12.5, .payload = { { "accurate", true } } });
    {
        // The caller holds the lock around appendLocked. The block ends the guard's life before
        // stop is called.
        const auto guard = trace->lock();
        trace->appendLocked(PlaybackTraceCategory::render, "render.draw", { .publicationSerial = 9 }, true);
    }
    clock.advance(0.5);
    trace->stop(false);
    EXPECT_EQ(trace->currentSessionID(), std::nullopt);

    // Complete and closed once stop returns.
    const auto records = fileRecords(path);
    // The installed requested position and the closing summary add records
    // of the semantic layer.
    std::vector<std::string> names;
    for (const auto& record : records)
        names.push_back(record.name);
    // Seven seconds of nothing would leave no trace here: each name comes from a call. Installing
    // the position adds "presentation.ownerChanged" right behind it, which moves "render.draw" to
    // index 3.
    ASSERT_THAT(names,
        ElementsAre("session.started", "seek.requestedPositionInstalled", "presentation.ownerChanged", "render.draw",
            "session.summary", "session.stopped"));
    EXPECT_THAT(sequences(records), ElementsAre(1, 2, 3, 4, 5, 6));
    for (const auto& record : records)
        EXPECT_EQ(record.sessionID, *id);

    const auto& started = records.front();
    EXPECT_EQ(started.name, "session.started");
    EXPECT_EQ(started.category, PlaybackTraceCategory::session);
    // Record times count from the start of the session, while "hostUptime" keeps the clock's own
    // reading of 500. The advances of 0.25 and 0.5 therefore give 0.25 for the seek and 0.75 for
    // the last record.
    EXPECT_EQ(started.monotonicTime, 0.0);
    EXPECT_THAT(keys(started.payload),
        ElementsAre("activeProcessors", "displayRefreshRate", "hostUptime", "macOS", "processorCount", "wallClock"));
    EXPECT_EQ(started.payload.at("hostUptime").asDouble(), 500.0);
    EXPECT_EQ(started.payload.at("wallClock").asString(), localNow.toUTC().toString(Qt::ISODate).toStdString());
    EXPECT_GE(started.payload.at("processorCount").asInteger().value_or(0), 1);

    EXPECT_EQ(records[1].operationID, 7u);
    EXPECT_EQ(records[1].requestedPosition, 12.5);
    EXPECT_EQ(records[1].monotonicTime, 0.25);
    EXPECT_EQ(records[3].publicationSerial, 9u);
    EXPECT_EQ(records.back().name, "session.stopped");
    EXPECT_EQ(records.back().monotonicTime, 0.75);
    EXPECT_TRUE(records.back().payload.empty());
}

TEST_F(PlaybackTraceRecorder, NewSessionAtTheSamePathReplacesTheOldFile)
{
    const auto path = folder() / "trace.jsonl";
    trace->start(path);
    trace->record(PlaybackTraceCategory::input, "keyboard.keyDown");
    trace->stop(false);

    trace->start(path);
    const auto second = trace->currentSessionID();
    trace->stop(false);

    const auto records = fileRecords(path);
    ASSERT_EQ(records.size(), 3u); // started, summary, stopped
    // Had the second session appended to the file, the first record would carry the old session's
    // ID and there would be six records.
    EXPECT_EQ(records.front().sessionID, second);
    EXPECT_EQ(records.front().sequence, 1u);
}

TEST_F(PlaybackTraceRecorder, StartWhileOpenKeepsTheOpenSession)
{
    const auto first = folder() / "first.jsonl";
    const auto ignored = folder() / "elsewhere" / "second.jsonl";
    trace->start(first);
    const auto id = trace->currentSessionID();

    trace->start(ignored);
    trace->start();

    EXPECT_EQ(trace->currentSessionID(), id);
    trace->stop(false);
    // A start that prepared its folder before noticing the open session would leave "elsewhere"
    // behind. The logs folder plays the same part for the start without a path.
    EXPECT_FALSE(std::filesystem::exists(ignored.parent_path()));
    EXPECT_FALSE(std::filesystem::exists(logs()));
    EXPECT_EQ(fileRecords(first).size(), 3u); // started, summary, stopped
}

TEST_F(PlaybackTraceRecorder, DefaultFilesAreNamedByLocalTimeAndSessionID)
{
    std::vector<std::string> expected;
    for (int session = 0; session < 2; ++session) {
        trace->start();
        // Both sessions get the same local time, so the first eight characters of the session ID
        // are what keeps their names apart.
        expected.push_back("Playback Diagnostics 2024-03-05 07-08-09 " + trace->currentSessionID()->substr(0, 8) + ".jsonl");
        trace->stop(false);
    }

    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(logs()))
        names.insert(entry.path().filename().string());
    // Directory order is unspecified, hence the sets. They also merge duplicates, so the size
    // check below fails if both sessions used one name.
    EXPECT_EQ(names, std::set<std::string>(expected.begin(), expected.end()));
    EXPECT_EQ(names.size(), 2u);
}

TEST_F(PlaybackTraceRecorder, UnencodableRecordLeavesAGapAndTheNextIsWritten)
{
    const auto path = folder() / "trace.jsonl";
    trace->start(path);
    trace->record(PlaybackTraceCategory::seek, "seek.a", { .position = std::nan("") });
    trace->record(PlaybackTraceCategory::seek, "seek.b",
        { .payload = { { "rate", std::numeric_limits<double>::infinity() } } });
    trace->record(PlaybackTraceCategory::seek, "seek.c", { .position = 1 });
    trace->stop(false);

    const auto records = fileRecords(path);
    // A record takes its number even if it can't be encoded. "session.started" is 1, the NaN and
    // the infinity use up 2 and 3, "seek.c" is 4, and the summary and closing record follow as 5
    // and 6.
    EXPECT_THAT(sequences(records), ElementsAre(1, 4, 5, 6));
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[1].name, "seek.c");
}

TEST_F(PlaybackTraceRecorder, EventsAreBuiltOnlyWhileASessionIsOpen)
{
    int built = 0;
    // Counts its own runs. The increment comes before the payload is built, so the single run
    // expected here stores n = 1.
    auto build = [&] {
        ++built;
        return PlaybackTraceEvent { .position = 2.5, .payload = { { "n", built } } };
    };

    trace->record(PlaybackTraceCategory::playhead, "playhead.presented", build);
    trace->record(PlaybackTraceCategory::playhead, "playhead.presented", { .position = 1 });
    EXPECT_EQ(built, 0);

    const auto path = folder() / "trace.jsonl";
    trace->start(path);
    trace->record(PlaybackTraceCategory::playhead, "playhead.presented", build);
    trace->stop(false);
    trace->record(PlaybackTraceCategory::playhead, "playhead.presented", build);
    EXPECT_EQ(built, 1);

    const auto records = fileRecords(path);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[1].position, 2.5);
    EXPECT_EQ(records[1].payload.at("n"), PlaybackTraceValue(1));
    // One entry in the folder means that the calls made before the start and after the stop
    // created no file of their own.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder()), {}), 1);
}

TEST_F(PlaybackTraceRecorder, StopWithoutSessionTouchesNothing)
{
    trace->stop(true);
    trace->stop(false);
    // Runs whatever was posted to the main thread. Without it, a reveal still waiting in the event
    // queue would go unnoticed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(reveal->revealed.empty());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder()), {}), 0);
}

TEST_F(PlaybackTraceRecorder, RevealShowsTheClosedFileOnTheMainThread)
{
    trace->start();
    trace->record(PlaybackTraceCategory::intent, "playback.pauseRequested");
    trace->stopAndReveal();
    EXPECT_FALSE(trace->isEnabled());
    // The reveal is posted to the main thread, which has not run yet.
    EXPECT_TRUE(reveal->revealed.empty());

    // Once the recorder is gone, the writer has finished and the reveal has been posted, so a
    // single pass over the events is enough to run it.
    trace.reset(); // drains the writer queue
    QCoreApplication::processEvents();

    ASSERT_EQ(reveal->revealed.size(), 1u);
    EXPECT_EQ(reveal->revealed.front().parent_path(), logs());
    // The contents are those seen at the moment of the reveal, which shows that the closing record
    // was already in the file by then.
    const auto& contents = reveal->contentsWhenRevealed.front();
    EXPECT_NE(contents.find("\"session.stopped\""), std::string::npos);
    EXPECT_EQ(contents.back(), '\n');
}

TEST_F(PlaybackTraceRecorder, OperationIDsCountFromOneAcrossSessions)
{
    EXPECT_EQ(trace->makeOperationID(), 1u);
    EXPECT_EQ(trace->makeOperationID(), 2u);
    trace->start(folder() / "trace.jsonl");
    EXPECT_EQ(trace->makeOperationID(), 3u);
    trace->stop(false);
    trace->start(folder() / "trace.jsonl");
    // The counter belongs to the recorder and not to the session: starting again doesn't reset it,
    // and IDs can be drawn with no session open, as the first two are.
    EXPECT_EQ(trace->makeOperationID(), 4u);
}

TEST_F(PlaybackTraceRecorder, RecordKeepsTheObserverInstalledWhenItWasAppended)
{
    std::mutex mutex;
    std::vector<std::string> first;
    std::vector<std::string> second;
    auto into = [&](std::vector<std::string>& names) {
        return [&](const PlaybackTraceRecord& record) {
            // The observer runs on the writer's side, so the list is guarded while it grows. The
            // test reads it only after stop(false) has returned.
            std::lock_guard guard(mutex);
            names.push_back(record.name);
        };
    };

    trace->setRecordObserver(into(first));
    trace->start(folder() / "trace.jsonl");
    trace->record(PlaybackTraceCategory::input, "input.a");
    // A record that can't be encoded never reaches the observer, so this name is missing from the
    // first list.
    trace->record(PlaybackTraceCategory::input, "input.dropped", { .position = std::nan("") });
    // Records may still be queued at this point. "input.a" has to go to the first observer even if
    // the writer gets to it after the exchange.
    trace->setRecordObserver(into(second));
    trace->record(PlaybackTraceCategory::input, "input.b");
    // An empty observer is allowed and turns observation off, so the summary and the closing
    // record appear in neither list.
    trace->setRecordObserver({});
    trace->stop(false);

    EXPECT_THAT(first, ElementsAre("session.started", "input.a"));
    EXPECT_THAT(second, ElementsAre("input.b"));
}

TEST_F(PlaybackTraceRecorder, DisplayRefreshRateIsNullWithoutAUsableMode)
{
    struct Case {
        std::optional<double> rate;
        PlaybackTraceValue recorded;
    };
    const Case cases[] = {
        { 59.94, PlaybackTraceValue(59.94) },
        { std::nullopt, PlaybackTraceValue::null() },
        { std::nan(""), PlaybackTraceValue::null() },
        { 0.0, PlaybackTraceValue::null() },
    };
    for (const auto& testCase : cases) {
        // Set before the start because the rate is written into "session.started", the first
        // record of the file.
        display->rate = testCase.rate;
        const auto path = folder() / "trace.jsonl";
        trace->start(path);
        trace->stop(false);
        const auto records = fileRecords(path);
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.front().payload.at("displayRefreshRate"), testCase.recorded);
    }
}

TEST_F(PlaybackTraceRecorder, StartFailuresAreLoggedAndLeaveTheRecorderClosed)
{
    const auto plainFile = folder() / "plain";
    // The temporary stream is closed at the end of the statement, so the file exists before the
    // cases use it as if it were a folder.
    std::ofstream(plainFile) << "x";
    std::filesystem::create_directory(folder() / "taken.jsonl");

    struct Case {
        std::filesystem::path path;
        std::string logged;
    };
    // The first path fails when its folders are created, because "plain" is a file. The second has
    // a valid folder but names a directory, so it fails when the file is opened.
    const Case cases[] = {
        { plainFile / "sub" / "trace.jsonl", "Orvan: could not start playback diagnostics: " },
        { folder() / "taken.jsonl", "Orvan: could not create the playback diagnostics trace." },
    };
    for (const auto& testCase : cases) {
        // A capture for each case, so the expected single line can't come from the case before.
        CapturedLog log;
        trace->start(testCase.path);
        EXPECT_FALSE(trace->isEnabled());
        EXPECT_EQ(trace->currentSessionID(), std::nullopt);
        EXPECT_THAT(log.lines(), ElementsAre(StartsWith(testCase.logged)));
    }
    int built = 0;
    // After a failed start the recorder behaves as one that was never started, and doesn't run the
    // builder.
    trace->record(PlaybackTraceCategory::input, "input.a", [&] {
        ++built;
        return PlaybackTraceEvent {};
    });
    EXPECT_EQ(built, 0);
}

// Holds the writer inside the record observer until opened, so that records
// pile up in its queue as in a burst it cannot keep up with.
class WriterGate {
public:
    PlaybackTraceRecordObserver observer()
    {
        // The first record sets held_ and waits for open_. Neither flag is ever cleared, so later
        // records pass straight through once the gate is open, and a gate serves for one hold
        // only.
        return [this](const PlaybackTraceRecord&) {
            std::unique_lock lock(mutex_);
            held_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return open_; });
        };
    }
    void waitUntilHolding()
    {
        std::unique_lock lock(mutex_);
        // The predicate is tested before sleeping, so this returns at once if the writer arrived
        // first.
        changed_.wait(lock, [this] { return held_; });
    }
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool open_ = false;
};

class PlaybackTraceBurst : public TraceTest {
protected:
    static constexpr auto capacity = PlaybackTrace::writerCapacity;

    // Records twice as many records as the writer's queue holds, on a
    // thread of its own, counting those recorded.
    void startBurst()
    {
        burst = std::thread([this] {
            // With twice the capacity, the thread must run into a full queue while the writer is
            // held, whatever the capacity is.
            for (std::size_t index = 0; index < 2 * capacity; ++index) {
                trace->record(PlaybackTraceCategory::stateSample, "load.sample", { .payload = { { "index", index } } });
                // Counted after record returns. A call blocked for room is not included, so the
                // count stands at the capacity while the queue is full.
                recorded += 1;
                recorded.notify_all();
            }
        });
    }
    // Until the burst has filled the queue of a held writer.
    void waitUntilFull()
    {
        // wait(seen) sleeps only while the count still equals seen. A record added between the
        // load and the wait therefore ends the wait at once, and no wake-up is lost.
        for (auto seen = recorded.load(); seen < capacity; seen = recorded.load())
            recorded.wait(seen);
    }

    const std::filesystem::path path = folder() / "trace.jsonl";
    std::atomic<std::size_t> recorded { 0 };
    // Each test has to join this thread before the fixture goes away, as destroying a joinable
    // std::thread terminates the process.
    std::thread burst;
    CapturedLog log;
};

TEST_F(PlaybackTraceBurst, ABurstBeyondTheQueueWaitsForRoomAndLosesNothing)
{
    std::atomic<bool> holding = false;
    std::optional<std::size_t> recordedAtFirstWrite;
    trace->setRecordObserver([&](const PlaybackTraceRecord& record) {
        if (record.name == "session.started") {
            // The writer is held until the queue is full; then it records
            // itself, which must not wait for the room only it can make.
            holding = true;
            holding.notify_all();
            waitUntilFull();
            // Called from the writer's own callback with the queue full. If this call waited for
            // room, the writer would wait for itself and the test would hang.
            trace->record(PlaybackTraceCategory::session, "observer.note");
        } else if (record.name == "load.sample" && !recordedAtFirstWrite) {
            // Taken as the first sample is written, to show how far the burst had got by then.
            // Only the observer sets it, and the test reads it after the stop.
            recordedAtFirstWrite = recorded.load();
        }
    });
    trace->start(path);
    // The burst starts only once the writer is inside the observer, so no sample can be taken off
    // the queue while it fills.
    holding.wait(false);
    startBurst();
    burst.join();
    trace->stop(false);

    const auto records = fileRecords(path);
    // The samples, plus "session.started", "observer.note", "session.summary" and
    // "session.stopped".
    ASSERT_EQ(records.size(), 2 * capacity + 4);
    for (std::size_t index = 0; index < records.size(); ++index)
        ASSERT_EQ(records[index].sequence, index + 1);
    // The burst stopped at a full queue until the writer made room.
    EXPECT_EQ(records[capacity + 1].name, "observer.note");
    // Index 0 holds "session.started", so samples 0 to capacity - 1 fill indexes 1 to capacity.
    // The note was added to that full queue and comes next, at capacity + 1, ahead of the samples
    // that had to wait.
    EXPECT_EQ(records[capacity].payload.at("index"), PlaybackTraceValue(capacity - 1));
    // Room opens a batch of lines at a time, a small part of the queue.
    EXPECT_LE(recordedAtFirstWrite.value_or(0), capacity + capacity / 4);
    EXPECT_EQ(records.back().name, "session.stopped");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(PlaybackTraceBurst, ASessionClosedWithAFullQueueStillEndsItsFile)
{
    WriterGate gate;
    trace->setRecordObserver(gate.observer());
    trace->start(path);
    // Wait for the writer to be held before starting the burst; otherwise it could drain samples,
    // and the exact count below would not hold.
    gate.waitUntilHolding();
    startBurst();
    waitUntilFull();
    // The closing records do not wait for room; the waiting burst finds the
    // session closed once there is room.
    trace->stopAndReveal();
    gate.open();
    burst.join();
    trace.reset(); // drains the writer

    const auto records = fileRecords(path);
    // Only the samples that had found room are kept, together with the opening record, the summary
    // and the closing record. The rest of the burst is turned away without using up sequence
    // numbers.
    ASSERT_EQ(records.size(), capacity + 3);
    for (std::size_t index = 0; index < records.size(); ++index)
        ASSERT_EQ(records[index].sequence, index + 1);
    EXPECT_THAT(names({ records.end() - 2, records.end() }), ElementsAre("session.summary", "session.stopped"));
    EXPECT_TRUE(log.lines().empty());
}

// While it lives, no write may grow a file of this process: writes fail with
// EFBIG instead of raising SIGXFSZ, the way a full disk fails them.
class FileSizeLimit {
public:
    FileSizeLimit()
    {
        // The signal is ignored before the limit is set, since its default action ends the process
        // at the first write past the limit.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit none = previous_;
        // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the
        // soft one again without privileges.
        none.rlim_cur = 0;
        active_ = ::setrlimit(RLIMIT_FSIZE, &none) == 0;
    }
    ~FileSizeLimit()
    {
        if (active_)
            ::setrlimit(RLIMIT_FSIZE, &previous_);
        // Put back last, so that the signal is still ignored for as long as the limit is in force.
        std::signal(SIGXFSZ, previousHandler_);
    }
    bool active() const { return active_; }

private:
    rlimit previous_ {};
    void (*previousHandler_)(int) = nullptr;
    bool active_ = false;
};

TEST_F(PlaybackTraceRecorder, WriteFailureIsLoggedOncePerSession)
{
    const auto path = folder() / "trace.jsonl";
    // Declared outside the block so that it outlives the limit and can be examined once files may
    // grow again.
    CapturedLog log;
    {
        FileSizeLimit limit;
        if (!limit.active())
            GTEST_SKIP() << "cannot limit file sizes here";
        for (int session = 0; session < 2; ++session) {
            trace->start(path);
            // Creating an empty file doesn't grow it, so the start succeeds and the failure shows
            // only when lines are written.
            EXPECT_TRUE(trace->isEnabled());
            for (int index = 0; index < 3; ++index)
                trace->record(PlaybackTraceCategory::input, "input.a");
            trace->stop(false);
        }
    }
    // Each session fails to write its records but logs a single line. The second line shows that a
    // new session reports afresh.
    EXPECT_THAT(log.lines(),
        ElementsAre(StartsWith("Orvan: could not write the playback diagnostics trace: "),
            StartsWith("Orvan: could not write the playback diagnostics trace: ")));
}

} // namespace
} // namespace orvan::test
