// The audio preview manager's ownership of the sound, on a scripted engine,
// queues run by hand and the real FFmpeg decode of a generated tone.
#include "Playback/Stepping/AudioPreview/MPVAudioContinuousPreview.hpp"
#include "Playback/Stepping/AudioPreview/MPVAudioPreviewManager.hpp"
#include "Playback/Stepping/AudioPreview/MPVAudioRangePreview.hpp"
#include "Playback/Stepping/AudioPreview/MPVTrackingAudio.hpp"

#include "FakeMPVClientAPI.hpp"
#include "ManualScheduler.hpp"
#include "ManualTaskQueue.hpp"
#include "RecordingAudioOutput.hpp"
#include "TestMedia.hpp"
#include "TraceCapture.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

namespace orvan {
namespace {

using namespace orvan::test;

// Runs the manager without threads or a real engine. Work waits in the two queues until a test
// runs them, time moves only through the scheduler, and ownership reports arrive when settle()
// delivers the posted events.
class AudioPreviewManager : public ::testing::Test {
protected:
    AudioPreviewManager()
    {
        MPVAudioPreviewManager::Environment environment;
        environment.api = &api;
        environment.queue = queue;
        environment.decodeQueue = decodeQueue;
        // The manager owns the output it gets. The fixture keeps a plain pointer to look into it,
        // which is null until the manager has asked for one.
        environment.makeAudioOutput = [this] {
            auto made = std::make_unique<RecordingAudioOutput>();
            output = made.get();
            return made;
        };
        environment.clock = &scheduler.clock();
        manager = MPVAudioPreviewManager::create(std::move(environment));
    }

    // Runs both queues until neither has work, then delivers the reports
    // posted to the main thread.
    void settle()
    {
        // The sum runs both queues in every round, where a logical or would skip the decode queue
        // as long as the first had work. Another round is needed because a task on one queue can
        // post to the other.
        while (queue->runAll() + decodeQueue->runAll() > 0) { }
        QCoreApplication::sendPostedEvents();
    }

    // Loads the tone at volume 50, unmuted and without a chosen track. Passing false leaves the
    // engine silent about the file, so the manager goes on waiting for it.
    void loadTone(bool fileLoads = true)
    {
        // Queued before the load, so the event is already there when the manager first looks for
        // it.
        if (fileLoads)
            queueEngineEvent(MPV_EVENT_FILE_LOADED);
        manager->load(TestMedia::tonePCM(), 50, false, std::nullopt);
        settle();
        // The load's own writes are dropped, and tests see only what their later calls cause.
        api.clearCalls();
    }

    void queueEngineEvent(mpv_event_id id)
    {
        FakeMPVClientAPI::Event event;
        event.id = id;
        api.queueEvent(api.core(), event);
    }

    MPVAudioPreviewManager::OwnershipChanged reporter(std::vector<bool>& reports)
    {
        // The callback keeps a reference to the vector, so the vector must live as long as reports
        // can still be delivered.
        return [&reports](bool holdsSound) { reports.push_back(holdsSound); };
    }

    // The engine writes and commands since the last clearCalls().
    std::vector<std::string> engineCalls() { return api.transcript({ "setPropertyString", "command" }); }

    // The manager is declared last and so destroyed first. It holds plain pointers to the clock
    // and the engine API, and both must still exist while it shuts down.
    ManualScheduler scheduler;
    std::shared_ptr<ManualTaskQueue> queue = std::make_shared<ManualTaskQueue>(scheduler);
    std::shared_ptr<ManualTaskQueue> decodeQueue = std::make_shared<ManualTaskQueue>(scheduler);
    FakeMPVClientAPI api;
    RecordingAudioOutput* output = nullptr;
    std::shared_ptr<MPVAudioPreviewManager> manager;
};

// The four arguments can be followed into the engine: 100 becomes the volume, true the mute, and 2
// the aid option of the load command.
TEST_F(AudioPreviewManager, LoadConfiguresAnAudioOnlyEngineAndLoadsTheFileWithItsTrack)
{
    manager->load("/media/clip.mkv", 100, true, 2);
    settle();
    std::vector<std::string> options;
    for (const auto& call : api.calls("setOptionString"))
        options.push_back(call.arguments[0] + "=" + call.arguments[1]);
    const std::vector<std::string> expected { "vid=no", "sub=no", "audio-display=no", "vo=null", "keep-open=yes",
        "idle=yes", "pause=yes", "input-default-bindings=no", "audio-channels=stereo", "audio-stream-silence=yes",
        "audio-fallback-to-null=yes", "access-references=no", "load-scripts=no", "osc=no", "load-stats-overlay=no",
        "load-osd-console=no", "load-auto-profiles=no", "ytdl=no" };
    // The whole list is compared in order, so adding, dropping or moving an option shows up here.
    EXPECT_EQ(options, expected);
    // This engine lists no commands, so the load takes the oldest form.
    const std::vector<std::string> calls { "setPropertyString pause yes", "setPropertyString volume 100.0",
        "setPropertyString mute yes", "command loadfile /media/clip.mkv replace aid=2" };
    EXPECT_EQ(engineCalls(), calls);
    // Muting reaches the snippet output as well as the engine, since ranges are played through the
    // output.
    EXPECT_EQ(output->gain, 0.0f);
}

// A second range while the first is still decoding: the first decode finds
// itself superseded and only the second is heard; a third while the second
// plays cuts it off.
TEST_F(AudioPreviewManager, RacingRangesOnlyTheLatestIsHeard)
{
    loadTone();
    TraceCapture trace;
    MPVAudioRangePreview preview(manager);
    preview.play(1.0, 1.04, 7);
    // Running only this queue leaves the first range's decode unfinished when the second range
    // arrives, which is the race under test.
    queue->runAll(); // the first decode waits on the decode queue
    preview.play(2.0, 2.04, 8);
    settle();
    // One snippet for two requests: the first decode ran too, but its result was dropped before it
    // could be scheduled.
    ASSERT_EQ(output->scheduled.size(), 1u);
    // The output runs at 48000 frames a second, so 0.04 s gives 1920 frames. The third range spans
    // 0.02 s and gives 960.
    EXPECT_EQ(output->scheduled[0].frameCount(), 1920);

    // The end lies before the start, which asks for the range backwards. The trace below records
    // it as backward and with its end at 2.98.
    preview.play(3.0, 2.98, 9);
    settle();
    ASSERT_EQ(output->scheduled.size(), 2u);
    EXPECT_EQ(output->scheduled[1].frameCount(), 960);
    // The search runs from the back, so the element after the last schedule in this direction is
    // the call made just before it.
    const auto last = std::find(output->calls.rbegin(), output->calls.rend(), "schedule");
    EXPECT_EQ(*std::next(last), "stopPlayer") << "the playing snippet is cut off first";

    const auto records = trace.stop({ "audioPreview.started", "audioPreview.unavailable" });
    // The superseded range leaves neither a start nor an unavailable event. The second one still
    // counts as generation 2, because each request takes a number when it is made.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].operationID, 8u);
    EXPECT_EQ(records[0].generationID, 2u);
    EXPECT_EQ(records[0].position, 2.0);
    EXPECT_EQ(records[0].payload.at("direction"), PlaybackTraceValue("forward"));
    EXPECT_EQ(records[0].payload.at("sampleFrames"), PlaybackTraceValue(std::int64_t { 1920 }));
    EXPECT_EQ(records[1].operationID, 9u);
    EXPECT_EQ(records[1].payload.at("direction"), PlaybackTraceValue("backward"));
    EXPECT_EQ(records[1].payload.at("intervalEnd"), PlaybackTraceValue(2.98));
}

// Only a range that could have been heard, had its file been readable, is recorded as unavailable.
// Requests without a file, without length or with a negative start are dropped silently.
TEST_F(AudioPreviewManager, RangesWithoutSoundOrSourceRecordNothingButUnavailable)
{
    TraceCapture trace;
    manager->playRange(1.0, 1.04, 1); // nothing loaded
    manager->playRange(1.0, 1.0, 2); // empty
    manager->playRange(-1.0, 1.0, 3); // negative
    settle();
    // This source is loaded but cannot be decoded, so the fourth request is the one that leaves a
    // record.
    manager->load(TestMedia::junk(), 100, false, std::nullopt);
    manager->playRange(1.0, 1.04, 4);
    settle();
    EXPECT_TRUE(output->scheduled.empty());
    const auto records = trace.stop({ "audioPreview.started", "audioPreview.unavailable" });
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "audioPreview.unavailable");
    EXPECT_EQ(records[0].operationID, 4u);
}

// Rate −2 from 30 s: backwards at speed 2.0 from exactly 30 s with the
// pitch-preserving filter; then a range takes the sound, and the continuous
// preview is told it lost it, paused with its filter cleared.
TEST_F(AudioPreviewManager, ContinuousPreviewPlaysBackwardsUntilARangeRevokesIt)
{
    loadTone();
    std::vector<bool> reports;
    MPVAudioContinuousPreview continuous(manager);
    // The sign of the rate becomes the play direction and its size the speed. The engine is paused
    // before these writes and released after the seek, so nothing sounds with half the settings.
    continuous.start(-2, 30.0, reporter(reports));
    settle();
    const std::vector<std::string> started { "setPropertyString pause yes",
        "setPropertyString audio-pitch-correction yes", "setPropertyString speed 2.0",
        "setPropertyString af scaletempo2=max-speed=8.0", "setPropertyString play-direction backward",
        "command seek 30.0 absolute+exact", "setPropertyString pause no" };
    EXPECT_EQ(engineCalls(), started);
    EXPECT_EQ(reports, std::vector<bool> { true });

    api.clearCalls();
    // The preview object is a temporary and gone before settle() runs. Its range is still heard,
    // so its lifetime does not bound the sound.
    MPVAudioRangePreview(manager).play(1.0, 1.04, std::nullopt);
    settle();
    EXPECT_EQ(reports, (std::vector<bool> { true, false }));
    const std::vector<std::string> revoked { "setPropertyString pause yes", "setPropertyString af " };
    EXPECT_EQ(engineCalls(), revoked);
    EXPECT_EQ(output->scheduled.size(), 1u);

    // Ending a continuous preview that no longer holds the sound leaves the range alone.
    continuous.invalidate();
    settle();
    // The sound belongs to the range by now, so a late invalidate must not stop the output. Only
    // the exact name is counted, not stopPlayer.
    EXPECT_EQ(std::count(output->calls.begin(), output->calls.end(), "stop"), 0);
}

// The direction is set apart, so the speed is the rate without its sign: -2 gives 2.0. Sizes above
// 100 are cut, as 300 gives 100.0, and 0.25 passes unchanged.
TEST_F(AudioPreviewManager, EngineSpeedIsTheRateMagnitudeUpToOneHundred)
{
    const std::vector<std::pair<double, std::string>> cases { { -2, "2.0" }, { 0.25, "0.25" }, { 300, "100.0" },
        { -100, "100.0" } };
    std::vector<bool> reports;
    for (const auto& [rate, speed] : cases) {
        // A fresh load for each rate also clears the call log, so the speed found belongs to this
        // row.
        loadTone();
        manager->startContinuous(rate, 1.0, reporter(reports));
        settle();
        const auto calls = engineCalls();
        EXPECT_NE(std::find(calls.begin(), calls.end(), "setPropertyString speed " + speed), calls.end()) << rate;
    }
}

// Nothing sounds while the file loads; a rate change meanwhile makes the
// preview begin with the latest rate and position once it has loaded.
TEST_F(AudioPreviewManager, StartWhileLoadingBeginsWithTheLatestRate)
{
    // The engine has not reported the file yet, so the start below is kept waiting.
    loadTone(false);
    TraceCapture trace;
    std::vector<bool> reports;
    manager->startContinuous(2, 1.0, reporter(reports));
    // Sent before the start could take effect. It replaces both values, so the preview later
    // begins at 1.5 with rate -3 and not at 1.0 with 2.
    manager->updateContinuousRate(-3, 1.5);
    settle();
    // Neither true nor false is reported while the file loads: the request is still open and not
    // refused.
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(engineCalls().empty());

    // The load watch keeps polling until the engine reports the file.
    for (int poll = 0; poll < 4; ++poll) {
        scheduler.advance(0.05);
        settle();
    }
    EXPECT_TRUE(reports.empty());
    queueEngineEvent(MPV_EVENT_FILE_LOADED);
    // The next poll finds the file. It begins the preview and asks for no further poll, so the
    // count of delays below stays at five.
    scheduler.advance(0.05);
    settle();
    EXPECT_EQ(reports, std::vector<bool> { true });
    const auto calls = engineCalls();
    for (const auto* call : { "setPropertyString speed 3.0", "setPropertyString play-direction backward",
             "command seek 1.5 absolute+exact" })
        EXPECT_NE(std::find(calls.begin(), calls.end(), call), calls.end()) << call;
    EXPECT_EQ(std::count_if(queue->delays.begin(), queue->delays.end(), [](double delay) { return delay == 0.05; }), 5)
        << "one poll after the load, four more while it waits";

    const auto records = trace.stop({ "audioContinuous.started" });
    // The preview counts as started once, with the replaced rate. The rate change made while
    // waiting has no start of its own.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].generationID, 1u);
    EXPECT_EQ(records[0].position, 1.5);
    EXPECT_EQ(records[0].payload.at("rate"), PlaybackTraceValue(-3.0));
}

// A running preview follows its own clock, so a new position with an unchanged rate is no reason
// to seek. A different rate makes the engine seek to the position given with it.
TEST_F(AudioPreviewManager, RateChangesRetargetOnlyWhenTheRateDiffers)
{
    loadTone();
    TraceCapture trace;
    std::vector<bool> first;
    std::vector<bool> second;
    manager->startContinuous(-2, 5.0, reporter(first));
    settle();
    api.clearCalls();
    manager->updateContinuousRate(-2, 4.0);
    settle();
    EXPECT_TRUE(engineCalls().empty()) << "same rate, new position: nothing";

    manager->updateContinuousRate(4, 4.0);
    settle();
    // The filter is not written again, as it was set when the preview started. The pause still
    // frames the other writes.
    const std::vector<std::string> retargeted { "setPropertyString pause yes", "setPropertyString speed 4.0",
        "setPropertyString play-direction forward", "command seek 4.0 absolute+exact", "setPropertyString pause no" };
    EXPECT_EQ(engineCalls(), retargeted);

    // A newer start replaces the preview without telling the first owner.
    manager->startContinuous(3, 4.5, reporter(second));
    settle();
    // The first owner gets no false, because the newer start takes over a preview that goes on
    // sounding.
    EXPECT_EQ(first, std::vector<bool> { true });
    EXPECT_EQ(second, std::vector<bool> { true });
    EXPECT_EQ(names(trace.stop({ "audioContinuous.started", "audioContinuous.rateChanged" })),
        (std::vector<std::string> { "audioContinuous.started", "audioContinuous.rateChanged", "audioContinuous.started" }));
}

// A refusal is told to the owner as a single false, and it comes through the same callback as a
// later loss of the sound.
TEST_F(AudioPreviewManager, StartsAreRefusedWithoutAUsableFileOrRate)
{
    std::vector<bool> reports;
    manager->startContinuous(2, 1.0, reporter(reports)); // nothing loaded
    settle();
    loadTone();
    manager->startContinuous(0, 1.0, reporter(reports));
    settle();
    // The event is only queued. The start that follows does not read it and is accepted, which is
    // the true in third place.
    queueEngineEvent(MPV_EVENT_END_FILE); // the engine rejected the file
    manager->startContinuous(2, 1.0, reporter(reports));
    settle();
    EXPECT_EQ(reports, (std::vector<bool> { false, false, true }));
    // The end of the file is seen at the next health check.
    scheduler.advance(1.0);
    // One second later the health check reads the event, and the preview that had the sound loses
    // it. From then on the file counts as unusable and the next start is refused.
    settle();
    EXPECT_EQ(reports, (std::vector<bool> { false, false, true, false }));
    manager->startContinuous(2, 1.0, reporter(reports));
    settle();
    EXPECT_EQ(reports.back(), false);
}

// A sample is taken each second while the preview runs. Two seconds with it and five without must
// therefore give exactly two records.
TEST_F(AudioPreviewManager, HealthChecksSampleTheEngineWhileThePreviewHoldsTheSound)
{
    loadTone();
    TraceCapture trace;
    std::vector<bool> reports;
    manager->startContinuous(-2, 5.0, reporter(reports));
    settle();
    api.setProperty("time-pos", 4.0);
    scheduler.advance(1.0);
    settle();
    // The engine can lack a position for a moment. The sample is still recorded, without one, and
    // the preview keeps the sound.
    api.removeProperty("time-pos");
    scheduler.advance(1.0);
    settle();
    manager->stopContinuous();
    settle();
    // Long enough for five more checks if stopping had left the timer running.
    scheduler.advance(5.0);
    settle();
    EXPECT_EQ(reports, (std::vector<bool> { true, false }));
    const auto records = trace.stop({ "audioContinuous.healthSampled" });
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].position, 4.0);
    EXPECT_EQ(records[1].position, std::nullopt);
    EXPECT_EQ(records[1].payload.at("rate"), PlaybackTraceValue(-2.0));
}

// A preview that waits for a file is bound to that file. Loading another one refuses it instead of
// carrying it over.
TEST_F(AudioPreviewManager, ALoadRevokesAWaitingPreview)
{
    loadTone(false);
    std::vector<bool> reports;
    manager->startContinuous(2, 1.0, reporter(reports));
    settle();
    manager->load(TestMedia::toneAAC(), 100, false, std::nullopt);
    settle();
    // The owner hears false without ever having heard true, since the preview never began.
    EXPECT_EQ(reports, std::vector<bool> { false });
    // The engine of the first load is destroyed, not reused for the new file.
    EXPECT_EQ(api.destroyedHandles().size(), 1u);
}

// A snippet is decoded from the old track and has to stop, while the engine can switch tracks in
// place and needs only the one write.
TEST_F(AudioPreviewManager, TrackChangeStopsTheSnippetAndRetargetsTheEngine)
{
    loadTone();
    manager->playRange(1.0, 1.04, std::nullopt);
    settle();
    manager->setAudioTrack(2);
    settle();
    EXPECT_EQ(output->calls.back(), "stop");
    EXPECT_EQ(engineCalls(), std::vector<std::string> { "setPropertyString aid 2" });
}

// Paths in engine messages are replaced by a neutral word, in each form the engine may print them.
TEST(AudioPreviewDiagnostics, EngineLinesNameTheMediaNeutrally)
{
    const std::filesystem::path media = "/home/ann/Videos/Holiday clip.mkv";
    // The whole path is replaced, not just the file name at its end, so no folder names stay
    // behind.
    EXPECT_EQ(MPVAudioPreviewManager::diagnosticMessage("Cannot open file '/home/ann/Videos/Holiday clip.mkv'", media),
        "Cannot open file '<media>'");
    // The URL goes together with its scheme; replacing the path alone would leave the file prefix
    // standing.
    EXPECT_EQ(MPVAudioPreviewManager::diagnosticMessage("Playing: file:///home/ann/Videos/Holiday clip.mkv", media),
        "Playing: <media>");
    // Here only the file name appears, so it has to be matched by itself, and the text around it
    // is kept.
    EXPECT_EQ(MPVAudioPreviewManager::diagnosticMessage("[ffmpeg] Holiday clip.mkv: bad packet", media),
        "[ffmpeg] <media>: bad packet");
    // With no media known there is nothing to look for, and the message comes back unchanged.
    EXPECT_EQ(MPVAudioPreviewManager::diagnosticMessage("Holiday clip.mkv", std::nullopt), "Holiday clip.mkv");
}

} // namespace
} // namespace orvan
