/*
 * Drives the command worker against a fake engine that logs calls and answers with scripted
 * results. Requests start on the test's thread, run on the domain's decoder queue and deliver
 * their completions by the time drain returns; the tests then compare the call transcript, the
 * trace records and the domain's observation revision. To look at the moment between request and
 * execution, a test holds the queue with blockQueue and has to release it before draining. The
 * screenshot tests build the engine's result nodes by hand, because the conversion takes raw mpv
 * structures.
 */
#include "DecoderTestSupport.hpp"
#include "FakeMPVClientAPI.hpp"
#include "ManualClock.hpp"
#include "Playback/Engine/Commands/MPVCommandWorker.hpp"
#include "Playback/Engine/Commands/Receipts/MPVNativeCommandBoundary.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

namespace orvan {
namespace {

using test::FakeMPVClientAPI;
using test::TraceCapture;
using Strings = std::vector<std::string>;

// The worker starts out attached without an explicit dialect; tests that need property names
// translated attach again with one. The manual clock stands at 500, which is the time a polled
// reading then carries.
class CommandWorker : public ::testing::Test {
protected:
    void SetUp() override { worker->attach(engine.core()); }

    // After this returns, tests read callback results and plain local variables without further
    // waiting.
    void drain() { test::drain(*domain); }

    // Tests compare this against a value taken earlier, since what matters is how far a request
    // moved it and not where it stood.
    std::uint64_t revision() const { return domain->observationRevision(); }

    Strings writes() const { return engine.transcript({ "setPropertyString" }); }

    // Holds the decoder queue until the returned promise is fulfilled.
    std::promise<void> blockQueue()
    {
        // The shared future makes the closure copyable. A promise destroyed without a value also
        // ends the wait, so a test that leaves early does not hold the queue forever.
        std::promise<void> release;
        domain->queue().async([ready = release.get_future().share()] { ready.wait(); });
        return release;
    }

    // Builds a boundary on a private client whose evidence has been lost, and leaves it with the
    // domain as unresolved.
    std::shared_ptr<MPVNativeCommandBoundary> retainLostBoundary()
    {
        auto boundary = std::make_shared<MPVNativeCommandBoundary>(engine.createClient(engine.core(), "orvan-seek"), 1,
            true, false);
        boundary->observe(MPVCommandBoundaryReceipt::Event::of(MPVCommandBoundaryReceipt::Event::Kind::evidenceLost));
        // Done synchronously on the decoder queue, so the boundary is retained before the test
        // sends its first command.
        domain->queue().sync([&] { domain->retainUnresolved(boundary); });
        return boundary;
    }

    FakeMPVClientAPI engine;
    test::ManualClock clock { 500 };
    std::shared_ptr<MPVDecoderExecutionDomain> domain = MPVDecoderExecutionDomain::create(engine);
    std::shared_ptr<MPVCommandWorker> worker = MPVCommandWorker::create(domain, { .api = &engine, .clock = &clock });
};

TEST_F(CommandWorker, ImageChangingWritesMoveTheRevisionOnBothThreads)
{
    // callerBoundaries is how far the revision has moved when setProperty returns, allBoundaries
    // how far once the queue has run too. The second number includes the first.
    struct Case {
        const char* name;
        const char* value;
        std::uint64_t callerBoundaries;
        std::uint64_t allBoundaries;
    };
    // The value counts as well as the name: pausing keeps the picture and moves nothing, while
    // resuming moves the revision once on the caller's side and once on the queue, giving 1 and
    // then 2.
    const Case cases[] = {
        { "volume", "30", 0, 0 },
        { "pause", "yes", 0, 0 },
        { "speed", "2", 1, 2 },
        { "pause", "no", 1, 2 },
    };
    for (const auto& entry : cases) {
        const auto start = revision();
        std::optional<int> result;
        // With the queue held, the count below can contain the caller's part alone. Otherwise the
        // speed write could read as 1 or 2, depending on timing.
        auto release = blockQueue();
        worker->setProperty(entry.name, entry.value, [&](int code) { result = code; });
        EXPECT_EQ(revision() - start, entry.callerBoundaries) << entry.name << "=" << entry.value;
        release.set_value();
        drain();
        EXPECT_EQ(revision() - start, entry.allBoundaries) << entry.name << "=" << entry.value;
        EXPECT_EQ(result, std::optional<int>(0));
    }
    EXPECT_EQ(writes(), (Strings { "setPropertyString volume 30", "setPropertyString pause yes", "setPropertyString speed 2", "setPropertyString pause no" }));
}

TEST_F(CommandWorker, BatchRecordsOneCallerBoundaryAndWritesInOrderThroughTheDialect)
{
    // This engine knows sub-pos but not sub-margin-y-offset, so a write of the latter has to be
    // translated.
    MPVEngineFacts facts;
    facts.properties = { "sub-pos", "speed", "mute" };
    worker->attach(engine.core(), MPVEngineDialect(facts));

    auto start = revision();
    // Neither entry changes the picture, so the batch as a whole leaves the revision alone.
    worker->setStrings({ { "mute", "yes" }, { "pause", "yes" } });
    EXPECT_EQ(revision(), start) << "an image-preserving batch";
    drain();
    EXPECT_EQ(revision(), start);

    engine.clearCalls();
    // The speed write fails, yet its boundary on the queue still counts, and the entry after it is
    // still written.
    engine.setPropertyWriteResult("speed", MPV_ERROR_PROPERTY_UNAVAILABLE);
    start = revision();
    auto release = blockQueue();
    // One image-changing entry among three is enough for the caller's boundary, and it is recorded
    // once for the batch. The margin of 10 reaches the engine as sub-pos 99.
    worker->setStrings({ { "mute", "no" }, { "speed", "1.5" }, { "sub-margin-y-offset", "10" } });
    EXPECT_EQ(revision(), start + 1);
    release.set_value();
    drain();
    EXPECT_EQ(revision(), start + 2) << "plus one on the queue for the speed write";
    EXPECT_EQ(writes(), (Strings { "setPropertyString mute no", "setPropertyString speed 1.5", "setPropertyString sub-pos 99" }))
        << "a failed write does not stop the batch";
}

TEST_F(CommandWorker, NewerBatchOrCancellationDropsWhatAnOlderBatchHasNotWritten)
{
    // Both batches wait behind the block, so the first is already superseded when its turn comes.
    // It is dropped whole and not merged: mute stays unwritten although the second batch does not
    // mention it.
    auto release = blockQueue();
    worker->setStrings({ { "volume", "1" }, { "mute", "yes" } });
    worker->setStrings({ { "volume", "2" } });
    release.set_value();
    drain();
    EXPECT_EQ(writes(), (Strings { "setPropertyString volume 2" })) << "the first batch had not started";

    engine.clearCalls();
    // The observer runs inside the fake's volume write, which places the cancellation between the
    // first and second entries. The write under way stands; mute and sub-visibility are dropped.
    engine.setCallObserver([&](const FakeMPVClientAPI::Call& call) {
        if (call.function == "setPropertyString" && call.arguments.at(0) == "volume")
            worker->cancelPropertyWrites();
    });
    worker->setStrings({ { "volume", "3" }, { "mute", "no" }, { "sub-visibility", "yes" } });
    drain();
    EXPECT_EQ(writes(), (Strings { "setPropertyString volume 3" }));
}

TEST_F(CommandWorker, CommandsRunThroughAMutationAndReportTheirResult)
{
    std::optional<int> result;
    bool staleDuringCall = false;
    // The ticket is taken before the command, on the decoder queue, and remembers the revision of
    // that moment.
    const auto ticket = domain->queue().sync([&] { return domain->begin(nullptr); });
    engine.setCallObserver([&](const FakeMPVClientAPI::Call& call) {
        // By the time the engine is called, the caller has added one and the queue another, hence
        // plus 2. A boundary recorded after the call would leave the ticket current while the
        // picture was already changing.
        if (call.function == "command")
            staleDuringCall = !ticket.isCurrent() && domain->observationRevision() == ticket.revision() + 2;
    });
    const auto start = revision();
    auto release = blockQueue();
    worker->command("frame-step", {}, std::nullopt, [&](int code) { result = code; });
    EXPECT_EQ(revision(), start + 1);
    release.set_value();
    drain();
    EXPECT_TRUE(staleDuringCall) << "the queue-side boundary precedes the engine call";
    EXPECT_EQ(result, std::optional<int>(0));
    EXPECT_EQ(engine.transcript({ "command" }), Strings { "command frame-step" });
}

// A request ID selects the asynchronous call, and its absence the synchronous one. The trace hides
// a load's arguments entirely, while the engine still gets them in full.
TEST_F(CommandWorker, CommandsAreTracedWithoutMediaPaths)
{
    struct Case {
        const char* command;
        Strings arguments;
        std::optional<std::uint64_t> requestID;
        const char* record;
        const char* tracedArguments;
        std::optional<double> requestedPosition;
    };
    // A requested position is recorded only when a seek's first argument is a finite number: 12.5
    // gives 12.5, while "ahead" and "nan" give none.
    const Case cases[] = {
        { "stop", {}, std::nullopt, "command.sync", "", std::nullopt },
        { "loadfile", { "/home/someone/secret.mp4", "replace", "-1" }, std::nullopt, "command.sync", "<redacted>",
            std::nullopt },
        { "seek", { "12.5", "absolute+exact" }, 7, "command.asyncSubmitted", "12.5 absolute+exact", 12.5 },
        { "seek", { "ahead", "relative" }, 8, "command.asyncSubmitted", "ahead relative", std::nullopt },
        { "seek", { "nan" }, std::nullopt, "command.sync", "nan", std::nullopt },
    };
    // Set for seeks of both kinds, to show that an asynchronous submission also records the code
    // it got back at once.
    engine.setCommandResult("seek", -4);
    TraceCapture trace;
    for (const auto& entry : cases)
        worker->command(entry.command, entry.arguments, entry.requestID);
    drain();
    const auto records = trace.stop({ "command.sync", "command.asyncSubmitted" });
    // This must stop the test on a mismatch, because the loop uses the record's index to look up
    // its case.
    ASSERT_EQ(records.size(), std::size(cases));
    for (std::size_t index = 0; index < records.size(); ++index) {
        const auto& entry = cases[index];
        const auto& record = records[index];
        EXPECT_EQ(record.name, entry.record);
        EXPECT_EQ(record.requestID, entry.requestID);
        EXPECT_EQ(record.requestedPosition, entry.requestedPosition) << entry.command;
        EXPECT_EQ(record.payload.at("command"), PlaybackTraceValue(entry.command));
        EXPECT_EQ(record.payload.at("arguments"), PlaybackTraceValue(entry.tracedArguments));
        EXPECT_EQ(record.payload.at("immediateResult"),
            PlaybackTraceValue(std::string(entry.command) == "seek" ? -4 : 0));
        EXPECT_EQ(record.payload.at("queue"), PlaybackTraceValue("decoder-execution"));
    }
    // The request ID travels as the reply's user data, which lets the later answer be matched to
    // its request.
    const auto async = engine.calls("commandAsync");
    ASSERT_EQ(async.size(), 2u);
    EXPECT_EQ(async[0].replyUserData, 7u);
    EXPECT_EQ(async[0].arguments, (Strings { "seek", "12.5", "absolute+exact" }));
}

TEST_F(CommandWorker, PropertyWritesAreTracedUnderTheProgramsNames)
{
    // The engine knows the property as play-dir. The trace keeps the program's name, so records
    // stay comparable between engines, and the translated name appears in the engine call alone.
    MPVEngineFacts facts;
    facts.properties = { "play-dir" };
    worker->attach(engine.core(), MPVEngineDialect(facts));
    TraceCapture trace;
    worker->setProperty("play-direction", "backward");
    drain();
    const auto records = trace.stop({ "command.property" });
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].payload.at("property"), PlaybackTraceValue("play-direction"));
    EXPECT_EQ(records[0].payload.at("value"), PlaybackTraceValue("backward"));
    EXPECT_EQ(records[0].payload.at("queue"), PlaybackTraceValue("decoder-execution"));
    EXPECT_EQ(writes(), Strings { "setPropertyString play-dir backward" });
}

TEST_F(CommandWorker, OnlyASuccessfulMediaBoundaryRetiresALostPredecessor)
{
    auto boundary = retainLostBoundary();
    // The load fails and the seek succeeds. Neither retires the boundary: a failed load has not
    // replaced the media, and a seek stays within it.
    engine.setCommandResult("loadfile", -13);
    worker->command("loadfile", { "/tmp/a.mp4", "replace", "-1" });
    worker->command("seek", { "1", "absolute" });
    drain();
    EXPECT_TRUE(domain->retainsBoundary(boundary->identity()));

    worker->command("stop");
    drain();
    EXPECT_FALSE(domain->retainsBoundary(boundary->identity()));
    // The test still holds its own pointer to the boundary, so the client was destroyed by the
    // retirement and not by the last reference going away.
    EXPECT_EQ(engine.destroyedHandles(), std::vector<mpv_handle*> { boundary->client() });
}

TEST_F(CommandWorker, WithoutAnEngineEverythingCompletesEmptyOrUninitialised)
{
    // A second worker on the same domain that has never been attached; the fixture's own worker
    // stays attached but gets no requests here.
    auto detached = MPVCommandWorker::create(domain, { .api = &engine });
    // The first round runs before any attachment, the second after attaching and detaching, so
    // leftovers of an earlier engine would show.
    for (int round = 0; round < 2; ++round) {
        std::vector<int> results;
        std::optional<std::optional<MPVPlaybackPropertyValue>> property;
        std::optional<std::optional<MPVPlaybackObservation>> observation;
        std::optional<MPVCommandWorker::Metrics> metrics;
        std::optional<std::optional<QImage>> image;
        detached->command("stop", {}, std::nullopt, [&](int code) { results.push_back(code); });
        detached->setProperty("speed", "1", [&](int code) { results.push_back(code); });
        detached->setStrings({ { "volume", "3" } });
        detached->readProperty(MPVPlaybackProperty::real("time-pos"), nullptr, [&](auto value) { property = value; });
        detached->readPlaybackObservation({}, nullptr, [&](auto value) { observation = value; });
        detached->readMetrics([&](auto value) { metrics = value; });
        detached->copyVideoFrame([&](auto value) { image = value; });
        drain();
        // Two codes for three writing requests, because setStrings takes no callback here.
        EXPECT_EQ(results, (std::vector<int> { MPV_ERROR_UNINITIALIZED, MPV_ERROR_UNINITIALIZED }));
        ASSERT_TRUE(property.has_value());
        EXPECT_FALSE(property->has_value());
        ASSERT_TRUE(observation.has_value());
        EXPECT_FALSE(observation->has_value());
        // Metrics arrive as an empty value, unlike the other readings, which arrive as no value.
        EXPECT_EQ(metrics, std::optional<MPVCommandWorker::Metrics>(MPVCommandWorker::Metrics {}));
        ASSERT_TRUE(image.has_value());
        EXPECT_FALSE(image->has_value());
        // Attached and detached again: the same.
        detached->attach(engine.core());
        detached->detachAndWait();
    }
    // Covers both rounds: no request got as far as the engine.
    EXPECT_TRUE(engine.transcript({ "command", "setPropertyString", "getPropertyDouble", "commandReturning" }).empty());
}

TEST_F(CommandWorker, ReadingsThatStopBeingCurrentAreDeliveredEmpty)
{
    engine.setProperty("time-pos", 3.0);
    // falseFrom is the number of the first question answered with false. With 2, the read takes
    // place but its result is discarded on the queue; with 4, the three questions are all answered
    // true and the value arrives.
    for (int falseFrom = 1; falseFrom <= 4; ++falseFrom) {
        int asked = 0;
        std::optional<std::optional<MPVPlaybackPropertyValue>> delivered;
        worker->readProperty(
            MPVPlaybackProperty::real("time-pos"), [&] { return ++asked < falseFrom; },
            [&](auto value) { delivered = value; });
        drain();
        ASSERT_TRUE(delivered.has_value());
        // Asked on the queue before and after the read, and on delivery.
        EXPECT_EQ(delivered->has_value(), falseFrom == 4) << "false from question " << falseFrom;
    }
    // The four rounds read 0, 1, 1 and 1 times, which makes 3.
    EXPECT_EQ(engine.calls("getPropertyDouble").size(), 3u) << "a request stale from the start reads nothing";
}

TEST_F(CommandWorker, PolledReadingStopsReadingOnceTheRequestIsStale)
{
    engine.setProperty("time-pos", 3.0);
    engine.setProperty("pause", true);
    engine.setProperty("track-list/count", std::int64_t(1));
    bool current = true;
    // The request goes stale during the read of pause, the second property. The reading notices
    // before the third, so the transcript ends there and the position already read is not
    // delivered either.
    engine.setCallObserver([&](const FakeMPVClientAPI::Call& call) {
        if (!call.arguments.empty() && call.arguments.front() == "pause")
            current = false;
    });
    std::optional<std::optional<MPVPlaybackObservation>> delivered;
    worker->readPlaybackObservation(
        { .telemetryOnly = true }, [&] { return current; }, [&](auto value) { delivered = value; });
    drain();
    ASSERT_TRUE(delivered.has_value());
    EXPECT_FALSE(delivered->has_value());
    EXPECT_EQ(engine.transcript({ "getPropertyDouble", "getPropertyFlag" }),
        (Strings { "getPropertyDouble time-pos", "getPropertyFlag pause" }));

    engine.setCallObserver(nullptr);
    current = true;
    // Tracks are requested and the fake has a count to give, but telemetryOnly takes precedence.
    worker->readPlaybackObservation({ .telemetryOnly = true, .tracks = true }, nullptr, [&](auto value) { delivered = value; });
    drain();
    ASSERT_TRUE(delivered.has_value() && delivered->has_value());
    EXPECT_EQ((*delivered)->doubleValue("time-pos"), std::optional<double>(3.0));
    EXPECT_EQ((*delivered)->positionObservedAt, 500);
    EXPECT_FALSE((*delivered)->values.contains("track-list/count")) << "polled readings never read tracks";
}

TEST_F(CommandWorker, MetricsReadPositionAndAudioPosition)
{
    engine.setProperty("time-pos", 4.0);
    std::optional<MPVCommandWorker::Metrics> metrics;
    worker->readMetrics([&](auto value) { metrics = value; });
    drain();
    // The fake was given no audio position, so that half stays empty while the other is still
    // delivered.
    EXPECT_EQ(metrics, std::optional<MPVCommandWorker::Metrics>(MPVCommandWorker::Metrics { 4.0, std::nullopt }));
}

// A "screenshot-raw" result node built by hand.
class ScreenshotNode {
public:
    // The byte count is given apart from height and stride, so a test can describe data that is
    // too short for its own dimensions. A null format leaves the key out altogether.
    ScreenshotNode(std::int64_t width, std::int64_t height, std::int64_t stride, std::size_t bytes, const char* format)
        : pixels_(bytes, 0x40)
    {
        add("w", integer(width));
        add("h", integer(height));
        add("stride", integer(stride));
        if (format) {
            mpv_node text {};
            text.format = MPV_FORMAT_STRING;
            text.u.string = const_cast<char*>(format);
            add("format", text);
        }
        // Kept as a member because the data node stores a pointer to it; a local would be gone
        // when the node is read.
        array_ = { pixels_.data(), pixels_.size() };
        mpv_node data {};
        data.format = MPV_FORMAT_BYTE_ARRAY;
        data.u.ba = &array_;
        add("data", data);
    }

    void add(const char* key, mpv_node value)
    {
        // Keys are stored as pointers, so they must outlive the object; the callers pass literals.
        // The cast is there because mpv's node list holds non-const strings.
        keys_.push_back(const_cast<char*>(key));
        values_.push_back(value);
    }

    // The result points into this object, which must therefore stay alive and in place while the
    // node is used. A later add can move the vectors, so node() has to be called again after one.
    mpv_node node()
    {
        list_ = { static_cast<int>(values_.size()), values_.data(), keys_.data() };
        mpv_node map {};
        map.format = MPV_FORMAT_NODE_MAP;
        map.u.list = &list_;
        return map;
    }

private:
    static mpv_node integer(std::int64_t value)
    {
        mpv_node node {};
        node.format = MPV_FORMAT_INT64;
        node.u.int64 = value;
        return node;
    }

    std::vector<unsigned char> pixels_;
    mpv_byte_array array_ {};
    std::vector<char*> keys_;
    std::vector<mpv_node> values_;
    mpv_node_list list_ {};
};

TEST(CommandWorkerScreenshot, OnlyConsistentBgr0NodesBecomeImages)
{
    struct Case {
        const char* name;
        std::int64_t width, height, stride;
        std::size_t bytes;
        const char* format;
        bool image;
    };
    // A row of 3 pixels needs 12 bytes, so a stride of 11 is too narrow, and two such rows need
    // 24, so 23 are too few. In the last case a stride of 16 times 2^62 rows is 2^66, which wraps
    // to 0 in 64 bits and would make 64 bytes look sufficient.
    const Case cases[] = {
        { "padded rows", 3, 2, 16, 32, "bgr0", true },
        { "other format", 3, 2, 12, 24, "rgb0", false },
        { "no format", 3, 2, 12, 24, nullptr, false },
        { "narrow stride", 3, 2, 11, 24, "bgr0", false },
        { "short data", 3, 2, 12, 23, "bgr0", false },
        { "zero width", 0, 2, 12, 24, "bgr0", false },
        { "overflowing size", 4, std::int64_t(1) << 62, 16, 64, "bgr0", false },
    };
    for (const auto& entry : cases) {
        ScreenshotNode node(entry.width, entry.height, entry.stride, entry.bytes, entry.format);
        const auto image = MPVCommandWorker::imageFromScreenshotNode(node.node());
        ASSERT_EQ(image.has_value(), entry.image) << entry.name;
        if (!image)
            continue;
        EXPECT_EQ(image->size(), QSize(3, 2));
        // The engine's stride is kept; rows packed to the width would take 12 bytes.
        EXPECT_EQ(image->bytesPerLine(), 16);
        // The last pixel of the last row is wrong if the padding is miscounted. The fourth byte is
        // 0x40 too, yet the pixel has to come out opaque, so that byte is not taken as alpha.
        EXPECT_EQ(image->pixel(2, 1), qRgb(0x40, 0x40, 0x40));
    }

    ScreenshotNode later(3, 2, 12, 24, "bgr0");
    mpv_node wrongForm {};
    wrongForm.format = MPV_FORMAT_DOUBLE;
    // A second "w" of another type follows the valid one; the width read first has to survive it.
    later.add("w", wrongForm);
    EXPECT_TRUE(MPVCommandWorker::imageFromScreenshotNode(later.node()).has_value()) << "a key in another form is ignored";

    // A zeroed node has the format "none" and holds no map to look into.
    mpv_node empty {};
    EXPECT_FALSE(MPVCommandWorker::imageFromScreenshotNode(empty).has_value());
}

TEST_F(CommandWorker, FrameCopyFreesTheEnginesNodeAndRecordsNoBoundary)
{
    // Must outlive the drain, since the node handed to the worker points into it.
    ScreenshotNode screenshot(3, 2, 12, 24, "bgr0");
    engine.setCommandReturning("screenshot-raw", [&](mpv_node* result) {
        *result = screenshot.node();
        return 0;
    });
    const auto start = revision();
    std::optional<std::optional<QImage>> image;
    worker->copyVideoFrame([&](auto value) { image = value; });
    drain();
    ASSERT_TRUE(image.has_value() && image->has_value());
    EXPECT_EQ((*image)->width(), 3);
    // Copying a frame does not change the picture, so evidence taken earlier stays valid.
    EXPECT_EQ(revision(), start);
    // The node is freed once, after the command that filled it.
    EXPECT_EQ(engine.transcript({ "commandReturning", "freeNodeContents" }),
        (Strings { "commandReturning screenshot-raw video", "freeNodeContents" }));
}

} // namespace
} // namespace orvan
