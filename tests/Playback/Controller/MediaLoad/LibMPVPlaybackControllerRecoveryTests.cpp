/*
 * Checks how the controller recovers when an engine command loses the events that would prove its
 * outcome. It reloads the file where playback stood, then waits for proof: a settled position for
 * audio-only media, a newly drawn picture for video. On the fake engine the tests play both sides
 * by hand, handing over a lost command, draining the domain and feeding the file-loaded event; the
 * last tests run the real engine with a single event wait replaced by an overflow. The trace
 * records tell which stages a recovery went through and why it ended.
 */
#include "Playback/Controller/LibMPVPlaybackController.hpp"
#include "Playback/Controller/Position/PlaybackPositionExecutor.hpp"
#include "Playback/Engine/Commands/Receipts/MPVNativeCommandBoundary.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/Transport/StablePause/StablePauseTransition.hpp"
#include "Rendering/Views/MPVRenderView.hpp"

#include "ControllerFixtures.hpp"
#include "DrawnFrameCode.hpp"
#include "ForwardingMPVClientAPI.hpp"
#include "TestMedia.hpp"
#include "TraceCapture.hpp"

#include <QCoreApplication>

#include <mpv/client.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <utility>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;
using Failure = std::pair<std::filesystem::path, std::string>;

// The filter for the trace. It includes the failed and cancelled stages, so a recovery that ends
// the wrong way shows up in a comparison of names.
const std::vector<std::string> recoveryStages {
    "decoder.recoveryReloadRequested",
    "decoder.recoveryReloaded",
    "decoder.recoveryCompleted",
    "decoder.recoveryFailed",
    "decoder.recoveryCancelled",
};

std::vector<std::string> namesOf(const std::vector<PlaybackTraceRecord>& records)
{
    std::vector<std::string> names;
    for (const auto& record : records) {
        names.push_back(record.name);
    }
    return names;
}

// The recovery's decisions against the fake engine.
struct RecoveryBench : ControllerOnScriptedEngine {
    RecoveryBench()
    {
        controller->setOnLoadFailure([this](const std::filesystem::path& url, const std::string& message) {
            failures.emplace_back(url, message);
        });
    }

    // A command whose settlement the engine's events can no longer prove, as
    // the private-client settlement hands it to the domain.
    Uuid retainLostBoundary(bool thenRetired = false)
    {
        // mpv raises the overflow event when it has dropped events, so the reply this boundary
        // waits for may be among them. It must observe the overflow before it is retained, or it
        // would not count as lost.
        auto boundary = std::make_shared<MPVNativeCommandBoundary>(nullptr, 1, true, false);
        mpv_event overflow {};
        overflow.event_id = MPV_EVENT_QUEUE_OVERFLOW;
        boundary->observe(overflow);
        // Retaining and retiring happen in one block on the domain's queue, before the main thread
        // has had a chance to answer the loss.
        domain->queue().sync([&] {
            domain->retainUnresolved(boundary);
            if (thenRetired) {
                domain->discardPredecessorOnQueue();
            }
        });
        // Tests use the identity to find this boundary in the domain and in the trace.
        return boundary->identity();
    }

    // The loss, the controller's answer on the main thread, and the engine's
    // replies to what the answer sent.
    Uuid loseEvidence(bool thenRetired = false)
    {
        const auto identity = retainLostBoundary(thenRetired);
        // Two rounds, because the controller's answer queues new engine work while the first one
        // runs.
        drain(*domain);
        drain(*domain);
        return identity;
    }

    // Commands and property writes in the order they were made. Reads are left out, so they cannot
    // upset an exact comparison.
    std::vector<std::string> sent() const
    {
        return engine.transcript({ "command", "commandReturning", "setPropertyString" });
    }

    void fileLoaded()
    {
        // Set before the event, so that the engine already names this clip when the event is
        // handled.
        engine.setProperty("path", clip.string());
        controller->mediaLoadSequence().consumeEvents({ MPVEventSnapshot { MPVEventSnapshot::FileLoaded {} } });
    }

    const std::filesystem::path clip = TestMedia::counter720p();
    std::vector<Failure> failures;
};

// Each test gets a bench of its own, as the framework builds a new fixture for every test.
class DecoderRecovery : public ::testing::Test, protected RecoveryBench { };

TEST_F(DecoderRecovery, ALossReloadsTheFileWhereThePlaybackStoodAndRecordsEachStage)
{
    // The media kind is what the caller says, not what the file holds: the video clip is adopted
    // as audio so that a settled position alone can finish the recovery.
    controller->mediaLoadSequence().adoptLoadedFile(clip, 12.5, MediaKind::audio);
    engine.clearCalls();
    TraceCapture trace;
    const auto identity = loseEvidence();

    // The order counts: the engine is first paused and set to forward play at normal speed, then
    // stopped, and only then given the file, with the adopted 12.5 as its start.
    EXPECT_EQ(sent(),
        (std::vector<std::string> {
            "setPropertyString pause yes",
            "setPropertyString play-direction forward",
            "setPropertyString speed 1.0",
            "command stop",
            "commandReturning loadfile " + clip.string() + " replace -1 start=12.5",
        }));
    EXPECT_TRUE(controller->mediaLoad().decoderRecoveryIsReloading());
    EXPECT_FALSE(domain->retainsBoundary(identity)) << "the reload is the media boundary that retires it";
    EXPECT_TRUE(controller->state().isPaused);

    // The reloaded file acquires its position; a settled position of the
    // audio-only media completes the recovery.
    fileLoaded();
    // The second phase: the file is open again, but the recovery is not over until its position is
    // proven.
    EXPECT_TRUE(controller->mediaLoad().decoderRecoveryIsAcquiring());
    controller->positionExecutor().positionOperationDidSettle(12.5);
    EXPECT_FALSE(controller->mediaLoad().isRecoveringDecoder());
    EXPECT_TRUE(failures.empty());

    const auto records = trace.stop(recoveryStages);
    ASSERT_EQ(namesOf(records),
        (std::vector<std::string> {
            "decoder.recoveryReloadRequested", "decoder.recoveryReloaded", "decoder.recoveryCompleted" }));
    // The same core identity in all three records shows that the recovery reloads within the
    // existing domain and does not build a new one.
    const PlaybackTraceValue core(domain->identity().toString());
    for (const auto& record : records) {
        EXPECT_EQ(record.category, PlaybackTraceCategory::command) << record.name;
        EXPECT_EQ(record.position, 12.5) << record.name;
        EXPECT_EQ(record.payload.at("decoderCore"), core) << record.name;
    }
    // The request carries the identity of the lost command, which ties the recovery to its cause.
    EXPECT_EQ(records[0].payload.at("recoveryIdentity"), PlaybackTraceValue(identity.toString()));
    EXPECT_EQ(records[2].payload.at("reason"), PlaybackTraceValue("audioPositionSettled"));
}

TEST_F(DecoderRecovery, OnlyASettledPositionOfAudioOnlyMediaCompletesWithoutAPicture)
{
    struct Case {
        const char* name;
        MediaKind kind;
        std::function<void(LibMPVPlaybackController&)> settle;
        bool completes;
    };
    // Both ways of settling finish the recovery for audio. For video the same settled position is
    // not enough, as it does not prove that a picture was drawn.
    const Case cases[] = {
        { "audio, seek", MediaKind::audio, [](auto& c) { c.positionExecutor().positionOperationDidSettle(3); }, true },
        { "audio, committed scrub", MediaKind::audio,
            [](auto& c) { c.positionExecutor().committedScrubDidSettle({ CommittedScrubPurpose::position(), 3 }); }, true },
        { "video, seek", MediaKind::video, [](auto& c) { c.positionExecutor().positionOperationDidSettle(3); }, false },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        controller->mediaLoadSequence().adoptLoadedFile(clip, 3, entry.kind);
        loseEvidence();
        fileLoaded();
        ASSERT_TRUE(controller->mediaLoad().decoderRecoveryIsAcquiring());
        entry.settle(*controller);
        EXPECT_EQ(controller->mediaLoad().decoderRecoveryIsAcquiring(), !entry.completes);
        // The controller is shared by the cases, and the video case leaves its recovery open.
        // Unloading ends it, so the next case starts afresh.
        controller->unload();
    }
}

// A file gets one reload: a loss during that reload ends the load, so a failing engine cannot keep
// the controller reloading forever.
TEST_F(DecoderRecovery, ASecondLossStopsTheEngineAndFailsTheLoad)
{
    controller->mediaLoadSequence().adoptLoadedFile(clip, 12.5, MediaKind::video);
    loseEvidence();
    ASSERT_TRUE(controller->mediaLoad().decoderRecoveryIsReloading());
    // Clears the calls of the first reload, so the lone stop below is the answer to the second
    // loss.
    engine.clearCalls();
    TraceCapture trace;
    loseEvidence();

    EXPECT_EQ(sent(), std::vector<std::string> { "command stop" });
    EXPECT_EQ(failures, (std::vector { Failure { clip, "Playback could not recover from missing decoder events." } }));
    EXPECT_FALSE(controller->state().url);
    EXPECT_FALSE(controller->mediaLoad().pendingURL());
    const auto failed = trace.stop({ "media.loadFailed", "decoder.recoveryFailed" });
    // The load's failure is recorded before the recovery's.
    ASSERT_EQ(namesOf(failed), (std::vector<std::string> { "media.loadFailed", "decoder.recoveryFailed" }));
    EXPECT_EQ(failed[0].payload.at("error"), PlaybackTraceValue(std::int64_t(-20)));
    EXPECT_EQ(failed[1].payload.at("reason"), PlaybackTraceValue("repeatedNativeFailure"));
}

TEST_F(DecoderRecovery, ARefusedReloadFailsTheLoadWithTheEnginesText)
{
    controller->mediaLoadSequence().adoptLoadedFile(clip, 12.5, MediaKind::video);
    // Set before the loss, because the reload is sent while loseEvidence runs.
    engine.setCommandResult("loadfile", MPV_ERROR_LOADING_FAILED);
    TraceCapture trace;
    loseEvidence();
    EXPECT_EQ(failures, (std::vector { Failure { clip, mpv_error_string(MPV_ERROR_LOADING_FAILED) } }));
    const auto failed = trace.stop({ "decoder.recoveryFailed" });
    ASSERT_EQ(failed.size(), 1u);
    // Tells a reload that was refused from one that lost its evidence again, which is recorded as
    // "repeatedNativeFailure".
    EXPECT_EQ(failed[0].payload.at("reason"), PlaybackTraceValue("fileLoadError"));
}

TEST_F(DecoderRecovery, ALateRefusalOfAReloadWhoseMediaWasReplacedIsIgnored)
{
    controller->mediaLoadSequence().adoptLoadedFile(clip, 12.5, MediaKind::video);
    engine.setCommandResult("loadfile", MPV_ERROR_LOADING_FAILED);
    // The engine answers the reload only once the media was replaced.
    std::promise<void> answer;
    // Shared, because the observer that captures it must be copyable and a plain future is not.
    const auto answered = answer.get_future().share();
    // Holds the engine's answer to the reload back until the promise is kept. If an assertion ends
    // the test early, destroying the promise ends the wait as well.
    engine.setCallObserver([answered](const FakeMPVClientAPI::Call& call) {
        if (call.function == "commandReturning" && call.arguments.front() == "loadfile") {
            answered.wait();
        }
    });
    TraceCapture trace;
    // Not loseEvidence(), whose drains would wait for the engine call that is being held back.
    // Running the main thread's events is enough for the reload to be requested.
    retainLostBoundary();
    QCoreApplication::processEvents();
    ASSERT_TRUE(controller->mediaLoad().decoderRecoveryIsReloading());
    controller->unload();
    // Released only after unload, so the refusal arrives for media that is already gone.
    answer.set_value();
    drain(*domain);

    EXPECT_TRUE(failures.empty());
    // The recovery ends as cancelled by the unload. The late refusal adds no failed stage after
    // it.
    const auto records = trace.stop(recoveryStages);
    ASSERT_EQ(namesOf(records),
        (std::vector<std::string> { "decoder.recoveryReloadRequested", "decoder.recoveryCancelled" }));
    EXPECT_EQ(records[1].payload.at("reason"), PlaybackTraceValue("unload"));
}

TEST_F(DecoderRecovery, LossesWithNothingToReloadAreLeftAlone)
{
    struct Case {
        const char* name;
        std::function<void(RecoveryBench&)> arrange;
        bool retiredMeanwhile = false;
    };
    // Each case lacks something a reload needs: a boundary still in force, a file, a finished
    // load, or a paused load whose seek is done.
    const Case cases[] = {
        { "retired by another file's load", [&](auto& bench) { bench.controller->mediaLoadSequence().adoptLoadedFile(clip, 4, MediaKind::video); },
            true },
        { "no media", [](auto&) {} },
        { "file not loaded yet",
            [&](auto& bench) {
                // Begun and named in the state, but no file-loaded event has come, so the first
                // load is still under way.
                bench.controller->mediaLoad().begin(clip, true, 0, false);
                bench.controller->core().editState().url = clip;
            } },
        { "paused-load seek pending",
            [&](auto& bench) {
                bench.controller->mediaLoadSequence().adoptLoadedFile(clip, 4, MediaKind::video);
                // A fatal assertion leaves only this lambda, not the test around it.
                ASSERT_TRUE(bench.controller->mediaLoad().beginPausedSeek());
            } },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // A bench of its own for each case, hiding the fixture's. Only the clip path is taken from
        // the fixture.
        RecoveryBench bench;
        entry.arrange(bench);
        bench.engine.clearCalls();
        bench.loseEvidence(entry.retiredMeanwhile);
        EXPECT_TRUE(bench.sent().empty());
        EXPECT_FALSE(bench.controller->mediaLoad().isRecoveringDecoder());
        EXPECT_TRUE(bench.failures.empty());
    }
}

// The real engine, but for one event wait of a private client after
// arm(): it finds the client's event queue overflowed, as a burst of events
// can leave it, so the command waiting there loses its evidence.
class EngineThatLosesEvidence final : public ForwardingMPVClientAPI {
public:
    // Good for a single wait: the first one that fits uses it up.
    void arm() { armed_ = true; }

    mpv_handle* create() override
    {
        // Remembers the main client, so that its event loop can be told from a private client's
        // wait.
        main_ = ForwardingMPVClientAPI::create();
        return main_;
    }
    mpv_event* waitEvent(mpv_handle* handle, double timeout) override
    {
        // The exchange must stay last. It clears the flag, and the checks before it keep the main
        // client's waits, and polls that do not wait, from using it up.
        if (handle != main_ && timeout > 0 && armed_.exchange(false)) {
            return &overflow_;
        }
        return ForwardingMPVClientAPI::waitEvent(handle, timeout);
    }

private:
    // Set by the test and cleared by whichever thread is waiting for events, hence atomic.
    std::atomic<bool> armed_ = false;
    std::atomic<mpv_handle*> main_ = nullptr;
    // A member and not a local, because the caller reads the event through the returned pointer.
    mpv_event overflow_ { .event_id = MPV_EVENT_QUEUE_OVERFLOW, .error = 0, .reply_userdata = 0, .data = nullptr };
};

class DecoderRecoveryOnEngine : public ControllerOnShownView {
protected:
    // Done in the constructor, so the replacement is in place before the base SetUp runs.
    DecoderRecoveryOnEngine() { api = &engine; }
    void SetUp() override
    {
        ControllerOnShownView::SetUp();
        // A fatal failure in the base SetUp returns only from that function, and the controller
        // may then not be there to use.
        if (HasFatalFailure()) {
            return;
        }
        controller->setOnLoadFailure([this](const std::filesystem::path& url, const std::string& message) {
            failures.emplace_back(url, message);
        });
    }

    EngineThatLosesEvidence engine;
    std::vector<Failure> failures;
};

TEST_F(DecoderRecoveryOnEngine, ASeekThatLosesItsEvidenceReloadsTheFileAndShowsTheSoughtFrame)
{
    ASSERT_NO_FATAL_FAILURE(openPaused(TestMedia::counter720p(), 2, 50));
    // The load has to be settled before the engine is armed. Otherwise one of its own commands
    // could take the overflow meant for the seek.
    ASSERT_TRUE(runMainUntil([&] { return controller->stablePauseTransition().settledAnchor().has_value(); }, 30));

    TraceCapture trace;
    engine.arm();
    controller->seek(6.5, true);
    // Looks into the running capture without ending it, so that all the stages can be read
    // afterwards.
    ASSERT_TRUE(runMainUntil([&] { return !trace.recorded({ "decoder.recoveryCompleted" }).empty(); }, 60))
        << "never recovered";
    // Frame 50 at 2 seconds means 25 frames a second, and 6.5 times 25 is 162.5, so frame 162 is
    // on screen from 6.48 to 6.52 seconds.
    ASSERT_TRUE(shows(162)) << "shows " << shownFrame(); // 6.5 s lies in frame 162's interval
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(controller->state().url, TestMedia::counter720p());
    EXPECT_TRUE(controller->state().isPaused);

    const auto records = trace.stop(recoveryStages);
    ASSERT_EQ(namesOf(records),
        (std::vector<std::string> {
            "decoder.recoveryReloadRequested", "decoder.recoveryReloaded", "decoder.recoveryCompleted" }));
    // The reload aims at the target of the lost seek, not at the 2 seconds where the picture last
    // stood.
    EXPECT_EQ(records[0].position, 6.5);
    // For video the proof is a picture drawn after the reload.
    EXPECT_EQ(records[2].payload.at("reason"), PlaybackTraceValue("freshCausalDraw"));
}

TEST_F(DecoderRecoveryOnEngine, AudioOnlyMediaRecoversOnceItsSeekSettles)
{
    std::vector<double> settled;
    controller->setOnPositionOperationSettled([&](double position) { settled.push_back(position); });
    controller->load(TestMedia::tone(), std::nullopt, 1, true, false);
    ASSERT_TRUE(runMainUntil([&] { return controller->mediaLoad().fileIsLoaded(); }, 30));
    // Finishes the load by hand, so the seek below is an operation of its own.
    controller->completePendingLoad();

    TraceCapture trace;
    engine.arm();
    controller->seek(1.5, true);
    ASSERT_TRUE(runMainUntil([&] { return !trace.recorded({ "decoder.recoveryCompleted" }).empty(); }, 60))
        << "never recovered";
    EXPECT_TRUE(failures.empty());
    // The lost seek asked for 1.5 as well, so a report from it would show as a second entry.
    EXPECT_EQ(settled, std::vector { 1.5 }) << "only the reloaded engine's seek settles";
    const auto records = trace.stop(recoveryStages);
    ASSERT_EQ(namesOf(records),
        (std::vector<std::string> {
            "decoder.recoveryReloadRequested", "decoder.recoveryReloaded", "decoder.recoveryCompleted" }));
    // There is no picture to wait for here, so the settled seek is what ends the recovery.
    EXPECT_EQ(records[2].payload.at("reason"), PlaybackTraceValue("audioPositionSettled"));
}

} // namespace
} // namespace orvan
