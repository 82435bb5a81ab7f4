// The command worker, the polled reading and the decoder domain against the
// real engine on a generated clip.
#include "DecoderTestSupport.hpp"
#include "Playback/Engine/Commands/MPVCommandWorker.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/Engine/Decoder/MPVDecoderFrameEvidence.hpp"
#include "Playback/Engine/Readings/MPVPlaybackObservation.hpp"
#include "TestEngine.hpp"
#include "TestMedia.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace orvan {
namespace {

using test::TestEngine;
using test::TestMedia;

// Gives each test its own engine with the 720p clip loaded, reached both through the worker and
// directly through engine.api(). The helpers turn the worker's callbacks into plain return values
// by running the main loop until the callback has come.
class CommandWorkerOnEngine : public ::testing::Test {
protected:
    // The load goes through the worker itself, so a broken command path fails here. Waiting for
    // the restart event means that a test body starts with a decoded picture and a position to
    // read.
    void SetUp() override
    {
        ASSERT_NE(engine.handle(), nullptr);
        worker->attach(engine.handle(), engine.dialect());
        ASSERT_EQ(run("loadfile", { TestMedia::counter720p().string(), "replace", "-1" }), 0);
        ASSERT_TRUE(engine.waitFor(MPV_EVENT_PLAYBACK_RESTART));
    }

    // Detaching comes before the members are destroyed, so the worker has let go of the handle
    // while the engine still exists.
    void TearDown() override { worker->detachAndWait(); }

    // Returns the engine's result code. If the callback does not come in time, the expectation
    // fails and the caller gets MPV_ERROR_GENERIC, which cannot pass for success.
    int run(std::string name, std::vector<std::string> arguments)
    {
        std::optional<int> result;
        worker->command(std::move(name), std::move(arguments), std::nullopt, [&](int code) { result = code; });
        EXPECT_TRUE(test::runMainUntil([&] { return result.has_value(); }));
        return result.value_or(MPV_ERROR_GENERIC);
    }

    std::optional<MPVPlaybackPropertyValue> read(MPVPlaybackProperty property)
    {
        // The outer optional says that the callback came, the inner one whether it brought a
        // value. An empty delivery therefore ends the wait at once instead of running into the
        // timeout.
        std::optional<std::optional<MPVPlaybackPropertyValue>> value;
        worker->readProperty(std::move(property), nullptr, [&](auto delivered) { value = delivered; });
        EXPECT_TRUE(test::runMainUntil([&] { return value.has_value(); }));
        return value.value_or(std::nullopt);
    }

    std::optional<MPVPlaybackObservation> observe(MPVPlaybackObservation::Request request)
    {
        std::optional<std::optional<MPVPlaybackObservation>> reading;
        worker->readPlaybackObservation(request, nullptr, [&](auto delivered) { reading = delivered; });
        EXPECT_TRUE(test::runMainUntil([&] { return reading.has_value(); }));
        return reading.value_or(std::nullopt);
    }

    // Polls full readings until position and seeking flag agree in the same one; a matching
    // position alone could be seen while the seek still runs. The tolerance of 0.02 s is half a
    // frame at 25 frames per second, so a neighbouring frame 0.04 s away does not match.
    bool settledNear(double position)
    {
        return test::runMainUntil([&] {
            const auto reading = observe({ .telemetryOnly = true, .preparingMediaLoad = true });
            const auto at = reading ? reading->doubleValue("time-pos") : std::nullopt;
            return at && std::fabs(*at - position) < 0.02 && reading->flagValue("seeking") == std::optional<bool>(false);
        });
    }

    // The order matters: the domain is built on the engine's API and the worker on both, and
    // destruction runs the other way round.
    TestEngine engine;
    std::shared_ptr<MPVDecoderExecutionDomain> domain = MPVDecoderExecutionDomain::create(engine.api());
    std::shared_ptr<MPVCommandWorker> worker = MPVCommandWorker::create(domain, { .api = &engine.api() });
};

TEST_F(CommandWorkerOnEngine, WritesAndCommandsReachTheEngineInTheOrderTheyWereMade)
{
    // Only the last write has a callback. Waiting for it is enough because the requests run in the
    // order they were made, so the batch and the seek have been issued by then.
    test::TraceCapture trace;
    std::optional<int> lastWrite;
    worker->setStrings({ { "speed", "1.25" }, { "volume", "40" }, { "sub-margin-y-offset", "6" } });
    worker->command("seek", { "2", "absolute+exact" });
    worker->setProperty("speed", "0.5", [&](int code) { lastWrite = code; });
    ASSERT_TRUE(test::runMainUntil([&] { return lastWrite.has_value(); }));
    EXPECT_EQ(lastWrite, std::optional<int>(0));

    // The batch wrote 1.25 first; reading 0.5 shows that the later single write won.
    EXPECT_EQ(read(MPVPlaybackProperty::real("speed")), std::optional<MPVPlaybackPropertyValue>(0.5));
    EXPECT_EQ(read(MPVPlaybackProperty::real("volume")), std::optional<MPVPlaybackPropertyValue>(40.0));
    EXPECT_TRUE(settledNear(2.0));

    const auto records = trace.stop({ "command.property", "command.sync" });
    std::vector<std::string> order;
    for (const auto& record : records) {
        const auto& payload = record.payload;
        // The two kinds of record are flattened into one list, so a command that slipped past a
        // write would show up as a wrong order.
        order.push_back(record.name == "command.sync"
                ? *payload.at("command").asString()
                : *payload.at("property").asString() + "=" + *payload.at("value").asString());
    }
    EXPECT_EQ(order, (std::vector<std::string> { "speed=1.25", "volume=40", "sub-margin-y-offset=6", "seek", "speed=0.5" }));
}

TEST_F(CommandWorkerOnEngine, PolledReadingProvesTheSettledLoadUntilTheDecoderMutates)
{
    // The two times bracket the request, so the reading's timestamp can be checked against an
    // interval instead of an exact value.
    const double before = SystemClock::shared().now();
    const auto reading = observe({ .decoderConfiguration = true, .preparingMediaLoad = true });
    const double after = SystemClock::shared().now();
    ASSERT_TRUE(reading.has_value());

    // The fallback of -1 lies outside the tolerance, so a missing value fails like a wrong one.
    EXPECT_NEAR(reading->doubleValue("time-pos").value_or(-1), 0.0, 0.02);
    EXPECT_NEAR(reading->doubleValue("duration").value_or(-1), 10.0, 0.1);
    EXPECT_EQ(reading->flagValue("pause"), std::optional<bool>(true));
    EXPECT_EQ(reading->flagValue("seeking"), std::optional<bool>(false));
    // 250 frames over 10 s give the 25 frames per second on which the positions in these tests
    // rest. The count is an estimate, hence the margin of 2.
    EXPECT_NEAR(static_cast<double>(reading->integerValue("estimated-frame-count").value_or(0)), 250, 2);
    EXPECT_EQ(reading->integerValue("vid"), std::optional<std::int64_t>(1));
    EXPECT_EQ(reading->integerValue("aid"), std::optional<std::int64_t>(1));
    EXPECT_EQ(reading->doubleValue("video-out-params/dw"), std::optional<double>(1280));
    EXPECT_GE(reading->positionObservedAt, before);
    EXPECT_LE(reading->positionObservedAt, after);
    ASSERT_TRUE(reading->decoderConfiguration.has_value());
    EXPECT_EQ(reading->decoderConfiguration->value, reading->stringValue("hwdec"));
    EXPECT_EQ(reading->decoderConfiguration->execution, domain);

    // The forced refresh reads the track list on its own.
    const auto full = domain->queue().sync([&] {
        // This calls the static read without the worker, so the test itself has to hop onto the
        // decoder queue first.
        return MPVPlaybackObservation::read(engine.handle(), { .tracks = true }, domain,
            MPVPlaybackObservation::standardReader(engine.api(), engine.dialect()));
    });
    EXPECT_EQ(full.integerValue("track-list/count"), std::optional<std::int64_t>(2));
    EXPECT_EQ(full.stringValue("track-list/0/type"), std::optional<std::string>("video"));
    EXPECT_EQ(full.stringValue("track-list/1/type"), std::optional<std::string>("audio"));
    EXPECT_EQ(full.stringValue("play-direction"), std::optional<std::string>("forward"));

    const auto evidence = MPVDecoderFrameEvidence::settledLoad(*reading);
    ASSERT_TRUE(evidence.has_value());
    EXPECT_TRUE(evidence->permitsCapture());
    // Kept apart from the evidence to show that the ticket expires by itself.
    const auto ticket = evidence->ticket;

    std::optional<int> written;
    // A speed write changes what is shown, so it moves the domain past the revision the ticket was
    // taken at.
    worker->setProperty("speed", "1.5", [&](int code) { written = code; });
    ASSERT_TRUE(test::runMainUntil([&] { return written.has_value(); }));
    EXPECT_FALSE(ticket.isCurrent());
    // An expired ticket does not run the function at all; the answer is empty, not false.
    EXPECT_EQ(ticket.withCurrent([] { return true; }), std::nullopt);
    EXPECT_FALSE(evidence->permitsCapture());
    // The values in the old reading have not changed, yet it can no longer produce evidence,
    // because its decoder configuration is out of date.
    EXPECT_EQ(MPVDecoderFrameEvidence::settledLoad(*reading), std::nullopt);
    EXPECT_FALSE(reading->decoderConfiguration->isCurrent());
}

TEST_F(CommandWorkerOnEngine, LoadFileAnswersTheEntryIdItsStartFileCarries)
{
    std::optional<MPVCommandWorker::LoadFileResult> loaded;
    worker->loadFile({ TestMedia::counterSmall().string(), "replace", "-1" }, [&](auto result) { loaded = result; });
    ASSERT_TRUE(test::runMainUntil([&] { return loaded.has_value(); }));
    ASSERT_GE(loaded->result, 0);
    ASSERT_TRUE(loaded->playlistEntryID.has_value());

    std::optional<std::int64_t> started;
    // Other events are passed over, and up to 200 looks of 0.1 s each bound the wait at about 20
    // s. The id is copied out at once, since the engine's event data is valid only until the next
    // wait.
    for (int look = 0; look < 200 && !started; ++look) {
        const mpv_event* event = engine.api().waitEvent(engine.handle(), 0.1);
        if (event->event_id == MPV_EVENT_START_FILE)
            started = static_cast<const mpv_event_start_file*>(event->data)->playlist_entry_id;
    }
    EXPECT_EQ(started, loaded->playlistEntryID);

    loaded.reset();
    // An empty argument list is refused, and the callback still comes, with a negative result.
    worker->loadFile({}, [&](auto result) { loaded = result; });
    ASSERT_TRUE(test::runMainUntil([&] { return loaded.has_value(); }));
    EXPECT_LT(loaded->result, 0);
    EXPECT_FALSE(loaded->playlistEntryID.has_value()) << "a refused load has no entry";
}

TEST_F(CommandWorkerOnEngine, FrameCopyIsTheDecodedPicture)
{
    std::optional<std::optional<QImage>> image;
    worker->copyVideoFrame([&](auto copied) { image = copied; });
    ASSERT_TRUE(test::runMainUntil([&] { return image.has_value(); }));
    ASSERT_TRUE(image->has_value()) << "vo=null still keeps the decoded frame";
    EXPECT_EQ((*image)->size(), QSize(1280, 720));
    // Frame 0: every cell of the code along the bottom edge is dark.
    EXPECT_LT(qGray((*image)->pixel(20, 700)), 128);

    // 0.04 s is the start of frame 1 at 25 frames per second. Without the wait that follows, the
    // copy could still show frame 0.
    run("seek", { "0.04", "absolute+exact" });
    ASSERT_TRUE(settledNear(0.04));
    // Cleared so that the next wait is for the second copy and does not end on the first one.
    image.reset();
    worker->copyVideoFrame([&](auto copied) { image = copied; });
    ASSERT_TRUE(test::runMainUntil([&] { return image.has_value(); }));
    ASSERT_TRUE(image->has_value());
    EXPECT_GT(qGray((*image)->pixel(20, 700)), 128) << "frame 1 lights the first cell";
}

} // namespace
} // namespace orvan
