/*
 * Checks how engine events become snapshots and how the wakeup bridge brings them in batches from
 * its own queue to a handler on the main thread. A wakeup starts a pass that reads until an empty
 * read or until 256 events have been kept for delivery; a full batch or a wakeup during the pass
 * leads to another one. Batches are posted to the main loop, so a test has to pump it before it
 * can see them, and detaching drops those still on their way. A scripted engine makes the reads
 * countable, and a real one confirms order and batching.
 */
#include "Playback/Engine/Client/Events/MPVEventBridge.hpp"

#include "DecoderTestSupport.hpp"
#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "FakeMPVClientAPI.hpp"
#include "TestEngine.hpp"
#include "TestMedia.hpp"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>

namespace orvan {
namespace {

using test::FakeMPVClientAPI;
using Batch = std::vector<MPVEventSnapshot>;

std::vector<std::size_t> sizes(const std::vector<Batch>& batches)
{
    std::vector<std::size_t> result;
    for (const auto& batch : batches)
        result.push_back(batch.size());
    return result;
}

// --- Converting engine events ---------------------------------------

mpv_event event(mpv_event_id id, void* data = nullptr, int error = 0, std::uint64_t reply = 0)
{
    // Zeroed first, so that fields without an argument have a defined value. The data pointer is
    // only borrowed: the record it points to has to live until the event has been converted.
    mpv_event result {};
    result.event_id = id;
    result.data = data;
    result.error = error;
    result.reply_userdata = reply;
    return result;
}

TEST(MPVEventSnapshot, EndFileReasonsBecomeErrorAndEndOfStreamFlags)
{
    // Stop and quit set neither flag, so a deliberate end is not mistaken for a failure or for the
    // end of the stream.
    struct Case {
        mpv_end_file_reason reason;
        bool isError;
        bool isEOF;
    };
    for (const Case& c : { Case { MPV_END_FILE_REASON_ERROR, true, false }, Case { MPV_END_FILE_REASON_EOF, false, true },
             Case { MPV_END_FILE_REASON_STOP, false, false }, Case { MPV_END_FILE_REASON_QUIT, false, false } }) {
        mpv_event_end_file end {};
        end.reason = c.reason;
        // The error code is passed on unchanged beside the flags, and the entry id has to survive
        // in all the cases.
        end.error = c.isError ? MPV_ERROR_LOADING_FAILED : 0;
        end.playlist_entry_id = 7;
        auto snapshot = MPVEventSnapshot::from(event(MPV_EVENT_END_FILE, &end));
        ASSERT_TRUE(snapshot) << c.reason;
        EXPECT_EQ(snapshot->payload, MPVEventSnapshot::Payload(MPVEventSnapshot::EndFile { c.isError, c.isEOF, end.error, 7 }))
            << c.reason;
    }
}

TEST(MPVEventSnapshot, ConvertsTheConsumedKindsAndDropsTheRest)
{
    mpv_event_start_file start { 12 };
    mpv_event_log_message nullFields {};
    mpv_event_log_message message {};
    message.prefix = "ffmpeg";
    message.level = "warn";
    message.text = "bad frame\n";
    using S = MPVEventSnapshot;
    // An empty expectation means that the conversion gives no snapshot.
    struct Case {
        mpv_event event;
        std::optional<S> expected;
    };
    // The first reply id lies near the top of the unsigned 64-bit range, so a conversion that
    // narrows it would change it.
    const Case cases[] = {
        { event(MPV_EVENT_COMMAND_REPLY, nullptr, MPV_ERROR_COMMAND, 0xFFFF'FFFF'FFFF'FFF0), S { S::CommandReply { 0xFFFF'FFFF'FFFF'FFF0, MPV_ERROR_COMMAND } } },
        { event(MPV_EVENT_SET_PROPERTY_REPLY, nullptr, 0, 41), S { S::SetPropertyReply { 41 } } },
        { event(MPV_EVENT_START_FILE, &start), S { S::StartFile { 12 } } },
        { event(MPV_EVENT_LOG_MESSAGE, &message), S { S::Log { "ffmpeg", "warn", "bad frame\n" } } },
        { event(MPV_EVENT_LOG_MESSAGE, &nullFields), S { S::Log { "mpv", "unknown", "" } } },
        { event(MPV_EVENT_FILE_LOADED), S { S::FileLoaded {} } },
        { event(MPV_EVENT_VIDEO_RECONFIG), S { S::VideoReconfigured {} } },
        { event(MPV_EVENT_PLAYBACK_RESTART), S { S::PlaybackRestarted {} } },
        { event(MPV_EVENT_SHUTDOWN), S { S::Shutdown {} } },
        // Records without their data, and kinds the player does not consume.
        { event(MPV_EVENT_START_FILE), std::nullopt },
        { event(MPV_EVENT_END_FILE), std::nullopt },
        { event(MPV_EVENT_LOG_MESSAGE), std::nullopt },
        { event(MPV_EVENT_SEEK), std::nullopt },
        { event(MPV_EVENT_AUDIO_RECONFIG), std::nullopt },
        { event(MPV_EVENT_PROPERTY_CHANGE), std::nullopt },
        { event(MPV_EVENT_GET_PROPERTY_REPLY, nullptr, 0, 3), std::nullopt },
        { event(MPV_EVENT_QUEUE_OVERFLOW), std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MPVEventSnapshot::from(c.event), c.expected) << mpv_event_name(c.event.event_id);
}

TEST(MPVEventSnapshot, TraceNamesAreTheEngineEventNames)
{
    using S = MPVEventSnapshot;
    // Default-constructed payloads are enough, because the expected name depends on the kind of
    // event and not on its fields.
    EXPECT_EQ(S { S::Log {} }.traceName(), "log-message");
    EXPECT_EQ(S { S::StartFile {} }.traceName(), "start-file");
    EXPECT_EQ(S { S::EndFile {} }.traceName(), "end-file");
    EXPECT_EQ(S { S::SetPropertyReply {} }.traceName(), "set-property-reply");
    EXPECT_EQ(S { S::CommandReply {} }.traceName(), "command-reply");
    EXPECT_EQ(S { S::FileLoaded {} }.traceName(), "file-loaded");
    EXPECT_EQ(S { S::VideoReconfigured {} }.traceName(), "video-reconfig");
    EXPECT_EQ(S { S::PlaybackRestarted {} }.traceName(), "playback-restart");
    EXPECT_EQ(S { S::Shutdown {} }.traceName(), "shutdown");
}

// --- Draining against the scripted engine ----------------------------

// A trace session on the shared recorder, closed however the test ends.
class TraceSession final {
public:
    TraceSession(const std::filesystem::path& file, PlaybackTraceRecordObserver observer)
    {
        // The observer is in place before recording starts, so the first records reach it too.
        PlaybackTrace::shared().setRecordObserver(std::move(observer));
        PlaybackTrace::shared().start(file);
    }
    ~TraceSession() { close(); }
    // Returns once every record is written and observed.
    void close()
    {
        // Stops before the observer is taken away; the other way round, records still being
        // written would go unobserved. The destructor comes here again after an explicit close, so
        // a second call has to be harmless.
        PlaybackTrace::shared().stop(false);
        PlaybackTrace::shared().setRecordObserver(nullptr);
    }
};

class MPVEventBridgeFake : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Counted on the bridge's queue; read by the test on the main thread.
        engine.setCallObserver([this](const FakeMPVClientAPI::Call& call) {
            if (call.function != "waitEvent")
                return;
            // The hook gets the number of the read in progress, the current one included, so a
            // test can act at an exact point of a pass.
            const int reads = ++waitEventCalls;
            if (onRead)
                onRead(reads);
        });
    }

    void attach()
    {
        // The handler runs from the main loop, the thread of the tests, which is why the list of
        // batches needs no lock.
        bridge.attach(engine.core(), [this](const Batch& batch) { batches.push_back(batch); });
    }

    void queueReplies(int count, std::uint64_t firstID = 1)
    {
        // The ids run on without a gap, so the first and last reply of a batch show whether
        // anything was lost or reordered.
        for (int index = 0; index < count; ++index)
            engine.queueEvent(engine.core(), { MPV_EVENT_COMMAND_REPLY, 0, firstID + static_cast<std::uint64_t>(index), std::nullopt });
    }

    void queueDropped(int count)
    {
        // Alternates two kinds that have no snapshot, beginning with the audio reconfiguration at
        // index 0.
        for (int index = 0; index < count; ++index)
            engine.queueEvent(engine.core(), { index % 2 ? MPV_EVENT_SEEK : MPV_EVENT_AUDIO_RECONFIG, 0, 0, std::nullopt });
    }

    FakeMPVClientAPI engine;
    std::atomic<int> waitEventCalls { 0 };
    // Set before the first wakeup; runs on the bridge's queue.
    std::function<void(int reads)> onRead;
    std::vector<Batch> batches;
    // Declared last and so destroyed first, while the engine it refers to and the members used by
    // its callbacks still exist.
    MPVEventWakeupBridge bridge { engine };
};

TEST_F(MPVEventBridgeFake, EveryEventTakenIsTracedButOnlyConsumedOnesAreDelivered)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The observer is called by the recorder, not by this test, so the list is guarded against a
    // call from another thread.
    std::mutex recordsLock;
    std::vector<PlaybackTraceRecord> received;
    TraceSession session(std::filesystem::path(folder.path().toStdString()) / "bridge.jsonl", [&](const PlaybackTraceRecord& record) {
        std::lock_guard lock(recordsLock);
        if (record.name == "mpv.eventReceived")
            received.push_back(record);
    });

    attach();
    // The 600 dropped events are far more than a batch holds, yet one pass takes them all: only
    // events kept for delivery count towards the limit.
    queueDropped(300);
    engine.queueEvent(engine.core(), { MPV_EVENT_FILE_LOADED, 0, 0, std::nullopt });
    queueDropped(300);
    engine.queueEvent(engine.core(), { MPV_EVENT_COMMAND_REPLY, MPV_ERROR_COMMAND, 9, std::nullopt });
    engine.queueEvent(engine.core(), { MPV_EVENT_PLAYBACK_RESTART, 0, 0, std::nullopt });
    bridge.notify();
    ASSERT_TRUE(test::runMainUntil([&] { return !batches.empty(); }));
    // Detaching waits for the pass and closing the session waits for its records, so the list can
    // be read without the lock from here on.
    bridge.detachAndWait();
    session.close();

    using S = MPVEventSnapshot;
    EXPECT_EQ(batches, (std::vector<Batch> { { S { S::FileLoaded {} }, S { S::CommandReply { 9, MPV_ERROR_COMMAND } }, S { S::PlaybackRestarted {} } } }));
    // One pass: 603 events and the empty read that ended it.
    EXPECT_EQ(waitEventCalls, 604);

    ASSERT_EQ(received.size(), 603u);
    // Before the reply come 300 dropped events, the loaded file and 300 more dropped events, which
    // puts it at index 601.
    const auto& reply = received[601];
    EXPECT_EQ(reply.category, PlaybackTraceCategory::mpvEvent);
    EXPECT_EQ(reply.requestID, 9u);
    EXPECT_EQ(reply.payload, (PlaybackTracePayload { { "eventID", std::int64_t { MPV_EVENT_COMMAND_REPLY } }, { "error", std::int64_t { MPV_ERROR_COMMAND } } }));
    EXPECT_EQ(received[0].requestID, std::nullopt) << "no reply id, no request id";
    EXPECT_EQ(received[0].payload, (PlaybackTracePayload { { "eventID", std::int64_t { MPV_EVENT_AUDIO_RECONFIG } }, { "error", 0 } }));
}

TEST_F(MPVEventBridgeFake, AFullBatchEndsItsPassWithAnotherOne)
{
    attach();
    // 300 replies are 256 for a full batch and 44 for the pass that follows, although the bridge
    // is notified only once.
    queueReplies(300);
    bridge.notify();
    ASSERT_TRUE(test::runMainUntil([&] { return batches.size() == 2; }));
    ASSERT_EQ(sizes(batches), (std::vector<std::size_t> { 256, 44 }));
    EXPECT_EQ(batches[0].front().as<MPVEventSnapshot::CommandReply>()->requestID, 1u);
    EXPECT_EQ(batches[1].back().as<MPVEventSnapshot::CommandReply>()->requestID, 300u);

    // The second pass cleared the pending flag: the next wakeup drains again.
    queueReplies(1, 301);
    bridge.notify();
    ASSERT_TRUE(test::runMainUntil([&] { return batches.size() == 3; }));
    EXPECT_EQ(sizes(batches), (std::vector<std::size_t> { 256, 44, 1 }));
}

TEST_F(MPVEventBridgeFake, AWakeupDuringAPassEarnsExactlyOneMorePass)
{
    attach();
    queueReplies(2);
    // The pass's closing empty read is its third; the engine wakes the
    // bridge right then, with nothing new to read.
    onRead = [this](int reads) {
        if (reads == 3)
            bridge.notify();
    };
    bridge.notify();
    // Two replies and an empty read make three reads, and the extra pass adds a single empty one.
    // The wait is on reads, as that pass delivers no batch to wait for.
    ASSERT_TRUE(test::runMainUntil([&] { return waitEventCalls == 4; }));

    // The extra pass found nothing, delivered nothing and cleared the flag.
    queueReplies(1, 3);
    bridge.notify();
    ASSERT_TRUE(test::runMainUntil([&] { return batches.size() == 2; }));
    EXPECT_EQ(sizes(batches), (std::vector<std::size_t> { 2, 1 }));
    // The last reply costs two more reads, itself and the empty one after it. A further pass left
    // over from the wakeup would raise the total above six.
    EXPECT_EQ(waitEventCalls, 6);
}

TEST_F(MPVEventBridgeFake, WakeupsBeforeAttachAndAfterDetachTakeNoEvents)
{
    queueReplies(3);
    bridge.notify();
    attach(); // attaching alone does not drain
    bridge.detachAndWait();
    bridge.notify();
    // Waits once more, so that a pass wrongly started by the wakeup after the detach would have
    // run before the count is checked.
    bridge.detachAndWait();
    QCoreApplication::processEvents();
    EXPECT_EQ(waitEventCalls, 0);
    EXPECT_TRUE(batches.empty());
}

TEST_F(MPVEventBridgeFake, ABatchStillOnItsWayAtDetachIsDropped)
{
    attach();
    queueReplies(5);
    bridge.notify();
    // The main loop has not run: whatever the pass posted arrives after
    // the handler is gone.
    bridge.detachAndWait();
    QCoreApplication::processEvents();
    EXPECT_TRUE(batches.empty());
}

TEST(MPVEventBridgeLifetime, ABatchArrivingAfterTheBridgeIsGoneDoesNothing)
{
    FakeMPVClientAPI engine;
    bool delivered = false;
    {
        MPVEventWakeupBridge bridge(engine);
        bridge.attach(engine.core(), [&](const Batch&) { delivered = true; });
        engine.queueEvent(engine.core(), { MPV_EVENT_FILE_LOADED, 0, 0, std::nullopt });
        // Calls the static callback as the engine would, with the bridge as its context. The next
        // line shows that a null context is ignored.
        MPVEventWakeupBridge::mpvWakeup(&bridge);
        MPVEventWakeupBridge::mpvWakeup(nullptr);
    }
    // The bridge is gone by now. The posted batch must neither touch it nor call the handler.
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
}

// --- The real engine ----------------------------------------------------

class MPVEventBridgeEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.handle());
        bridge.attach(engine.handle(), [this](const Batch& batch) { batches.push_back(batch); });
    }

    void TearDown() override
    {
        // The callback is removed before the bridge is detached, so the engine cannot wake a
        // bridge that is going away. The handle is checked because this also runs after a failed
        // set-up.
        if (engine.handle())
            engine.api().setWakeupCallback(engine.handle(), nullptr, nullptr);
        bridge.detachAndWait();
    }

    // Kept apart from the set-up, so a test can fill the engine's queue before the bridge is
    // woken.
    void installWakeup()
    {
        engine.api().setWakeupCallback(engine.handle(), &MPVEventWakeupBridge::mpvWakeup, &bridge);
    }

    std::vector<MPVEventSnapshot> all() const
    {
        std::vector<MPVEventSnapshot> result;
        for (const auto& batch : batches)
            result.insert(result.end(), batch.begin(), batch.end());
        return result;
    }

    test::TestEngine engine;
    std::vector<Batch> batches;
    MPVEventWakeupBridge bridge { engine.api() };
};

TEST_F(MPVEventBridgeEngine, HundredsOfRepliesArriveInOrderInCappedBatches)
{
    // Queue 300 replies before the bridge hears of any.
    for (std::uint64_t id = 1; id <= 300; ++id)
        ASSERT_GE(engine.api().commandAsync(engine.handle(), id, { "ignore" }), 0);
    // Returns when the asynchronous commands are finished, so all the replies are queued before
    // the first pass and the batch sizes do not depend on timing.
    mpv_wait_async_requests(engine.handle());

    installWakeup();
    // Starts the pass for the replies that were queued before the callback was installed.
    bridge.notify();
    ASSERT_TRUE(test::runMainUntil([&] { return all().size() == 300; }));
    EXPECT_EQ(sizes(batches), (std::vector<std::size_t> { 256, 44 }));
    std::uint64_t expected = 1;
    for (const auto& snapshot : all()) {
        const auto* reply = snapshot.as<MPVEventSnapshot::CommandReply>();
        ASSERT_TRUE(reply);
        // The ids were handed out from 1 to 300, so counting along proves that the order holds
        // across the boundary between the two batches.
        EXPECT_EQ(reply->requestID, expected++);
        EXPECT_EQ(reply->error, 0);
    }
}

TEST_F(MPVEventBridgeEngine, ALoadsEventsArriveOnTheMainThreadInOrder)
{
    installWakeup();
    const auto command = engine.dialect().command({ "loadfile", test::TestMedia::counterSmall().string(), "replace", "-1" });
    ASSERT_GE(engine.api().commandAsync(engine.handle(), 99, command), 0);
    // The argument only carries the type to look for; its value is not used.
    const auto arrived = [&](auto kind) {
        for (const auto& snapshot : all())
            if (snapshot.is<decltype(kind)>())
                return true;
        return false;
    };
    ASSERT_TRUE(test::runMainUntil([&] { return arrived(MPVEventSnapshot::PlaybackRestarted {}); }));

    std::vector<std::string_view> names;
    for (const auto& snapshot : all())
        names.push_back(snapshot.traceName());
    const std::vector<std::string_view> expected { "start-file", "file-loaded", "video-reconfig", "playback-restart" };
    auto next = names.begin();
    for (const auto name : expected) {
        // Each search goes on from the previous match. Other events may lie between, such as a log
        // message or a second reconfiguration, but an expected one that comes too early is not
        // found.
        next = std::find(next, names.end(), name);
        ASSERT_NE(next, names.end()) << name << " missing or out of order";
    }
    // Kept in a variable because each call of all() builds a new vector, and both ends of the
    // search have to come from the same one.
    const auto events = all();
    const auto reply = std::find_if(events.begin(), events.end(), [](const auto& s) { return s.template is<MPVEventSnapshot::CommandReply>(); });
    ASSERT_NE(reply, events.end());
    EXPECT_EQ(*reply, (MPVEventSnapshot { MPVEventSnapshot::CommandReply { 99, 0 } }));
}

} // namespace
} // namespace orvan
