// The playback command worker against the scripted engine: supersession,
// completions, what it writes for each request, and the framework paths.
#include "DecoderTestSupport.hpp"
#include "Playback/Engine/Commands/Playback/MPVPlaybackCommandWorker.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "PrivateClientScript.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <vector>

namespace orvan::test {
namespace {

using Strings = std::vector<std::string>;
using Direction = KeyboardNavigationDirection;

// What libmpv 0.35 says of itself: a bare "frame-step", "play-dir", none of
// the framework's commands.
MPVEngineDialect debianEngine()
{
    // The lists decide which spelling the worker uses. With these facts the forward step goes out
    // bare, the direction is set through "play-dir", and a retirable preview falls back to the
    // ordinary "seek".
    MPVEngineFacts facts;
    facts.commandArgumentCounts = { { "frame-step", 0 }, { "frame-back-step", 0 }, { "seek", 3 }, { "set", 2 } };
    facts.properties = { "play-dir", "pause", "speed", "time-pos", "replaygain-fallback" };
    return MPVEngineDialect(std::move(facts));
}

// Each test gets a fresh scripted engine, manual clock, decoder domain and attached worker.
// Requests only queue work on the domain, so a test issues them, drains, and then compares the
// engine's recorded calls.
class PlaybackCommandWorker : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests' arithmetic rests on these values. 25 frames per second make an interval of
        // 0.04 s, and a test that leaves "time-pos" alone has the engine report 4.0 wherever it
        // was sent.
        engine.setProperty("pause", true);
        engine.setProperty("time-pos", 4.0);
        engine.setProperty("container-fps", 25.0);
        engine.setProperty("width", 640.0); // pictures
        engine.setProperty("play-direction", std::string("forward"));
        worker->attach(engine.core());
    }

    void drain() { test::drain(*domain); }

    // Holds the decoder queue until the returned promise is fulfilled.
    std::promise<void> blockQueue()
    {
        // The shared future lets the queued block own its side of the wait, while the promise
        // moves to the caller. Requests made before set_value() therefore pile up in order behind
        // this block.
        std::promise<void> release;
        domain->queue().async([ready = release.get_future().share()] { ready.wait(); });
        return release;
    }

    std::optional<MPVSeekResult> seek(double target, bool accurate = true)
    {
        std::optional<MPVSeekResult> result;
        // The callback writes to a local by reference, so the drain below has to come before the
        // return. An empty optional then means that the completion did not run, which is different
        // from a failed result.
        worker->seekWithEvidence(1, target, accurate, true, [&](MPVSeekResult value) { result = value; });
        drain();
        return result;
    }

    // Only string property writes and the two command calls are kept, so reads and client handling
    // do not disturb the exact lists the tests compare. An option set through a "set" command
    // shows up in commands(), not in writes().
    Strings writes() const { return engine.transcript({ "setPropertyString" }); }
    Strings commands() const { return engine.transcript({ "command", "commandAsync" }); }

    // The order of these members matters. The script, domain and worker are built from the engine
    // and the clock, and since members are destroyed in reverse, the fixture lets go of the worker
    // and the domain before the objects they point to.
    FakeMPVClientAPI engine;
    ManualClock clock { 100 };
    PrivateClientScript script { engine, clock };
    std::shared_ptr<MPVDecoderExecutionDomain> domain = MPVDecoderExecutionDomain::create(engine);
    std::shared_ptr<MPVPlaybackCommandWorker> worker
        = MPVPlaybackCommandWorker::create(domain, { .api = &engine, .clock = &clock, .supportsRevocableSeeks = false });
};

TEST_F(PlaybackCommandWorker, ProvenSeekCarriesTheSettledPositionUnderItsTicket)
{
    // At 0.04 s a picture, the one at 2.48 lasts until 2.52 and so covers the requested 2.5. That
    // is why the evidence may report the target itself as settled, and not 2.48.
    engine.setProperty("time-pos", 2.48);
    const auto result = seek(2.5);
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->kind(), MPVSeekResult::Kind::settled);
    const auto evidence = result->evidence();
    ASSERT_TRUE(evidence.has_value());
    EXPECT_EQ(evidence->command, (MPVDecoderFrameEvidence::Command { MPVDecoderFrameEvidence::Seek { 2.5, true } }));
    // The picture at 2.48 holds the target.
    EXPECT_EQ(evidence->settledEnginePosition, std::optional<double>(2.5));
    EXPECT_EQ(evidence->frameInterval, 0.04);
    EXPECT_TRUE(evidence->paused);
    // The command ID is the generation given by the seek() helper, so evidence can be matched to
    // the request that caused it.
    EXPECT_EQ(evidence->commandID, 1u);
    EXPECT_TRUE(evidence->permitsCapture());
    // Aimed just after the start of the interval that ends at the target, so
    // that the engine, which shows the first picture no earlier than 5 ms
    // before its target, shows the picture that holds it.
    EXPECT_EQ(commands(), (Strings { "commandAsync seek 2.4651 absolute+exact" }));
    EXPECT_EQ(engine.calls("createClient").at(0).arguments, (Strings { "orvan-seek-capture" }));
    // The capture client lives for a single seek and is destroyed once the outcome is known.
    EXPECT_EQ(engine.destroyedHandles().size(), 1u);
}

// An engine whose demuxer starts after the keyframe the target needs lands
// late; the worker starts it earlier and earlier, up to the beginning of the
// file, and keeps no reach that did not bring the landing earlier.
TEST_F(PlaybackCommandWorker, LateLandingWidensTheDemuxerReachAndKeepsItOnlyWhereItHelped)
{
    // "time-pos" stays at 4.0 from SetUp, so each landing is later than 2.5 and no wider reach
    // improves it.
    const auto result = seek(2.5);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->kind(), MPVSeekResult::Kind::settled);
    // One seek runs with the reach as it was, then one after each of the three widenings. The
    // target stays 2.4651 throughout, as only the demuxer's starting point is being changed.
    EXPECT_EQ(commands(), Strings(4, "commandAsync seek 2.4651 absolute+exact"));
    // The last reach is 2.4651 + 1.0 = 3.4651, which is more than the whole way back to zero, so
    // there is nothing further to try. The closing 0.0 takes the reach back because the landing
    // stayed at 4.0.
    EXPECT_EQ(writes(),
        (Strings { "setPropertyString pause yes", "setPropertyString file-local-options/hr-seek-demuxer-offset 1.0",
            "setPropertyString file-local-options/hr-seek-demuxer-offset 2.0",
            "setPropertyString file-local-options/hr-seek-demuxer-offset 3.4651",
            "setPropertyString file-local-options/hr-seek-demuxer-offset 0.0" }));
}

TEST_F(PlaybackCommandWorker, TwoRequestsInARowCompleteExactlyOnceEach)
{
    int firstCalls = 0;
    int secondCalls = 0;
    std::optional<MPVSeekResult> second;
    // With the queue held, the second request arrives before the first has run. Without this the
    // first could finish normally and nothing would be superseded.
    auto release = blockQueue();
    worker->seekWithEvidence(1, 1.0, true, true, [&](MPVSeekResult result) {
        ++firstCalls;
        EXPECT_EQ(result.kind(), MPVSeekResult::Kind::failed);
    });
    worker->seekWithEvidence(2, 2.0, false, true, [&](MPVSeekResult result) {
        ++secondCalls;
        second = result;
    });
    release.set_value();
    drain();
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 1);
    ASSERT_TRUE(second && second->completed());
    // A seek that need not be accurate goes to keyframes with the plain target 2.0. The shift of
    // one interval belongs to exact seeks.
    EXPECT_EQ(commands(), (Strings { "commandAsync seek 2.0 absolute+keyframes" })) << "the first never reached the engine";
}

TEST_F(PlaybackCommandWorker, AbandonedWaitEndsThroughTheTimeOutAndBlocksNativeWork)
{
    // The engine never answers; the caller moves on while the wait runs.
    script.onSubmit = [](const auto&) { return std::vector<FakeEvent> {}; };
    // Invalidating from inside the third waitEvent call puts the change in the middle of the wait,
    // after the command was submitted. An earlier change would stop the request before it reached
    // the engine.
    int waits = 0;
    script.onCall = [&](const auto& call) {
        if (call.function == "waitEvent" && ++waits == 3)
            worker->invalidate(1);
    };
    std::optional<Uuid> lost;
    domain->setEvidenceLossHandler([&](const Uuid& identity) { lost = identity; });
    // Time is read from the manual clock, so the test covers about five seconds of waiting without
    // depending on real time. The elapsed span also shows that the worker kept waiting for the
    // engine after the caller had moved on.
    const double start = clock.now();
    int completions = 0;
    worker->seekWithEvidence(1, 3.0, true, true, [&](MPVSeekResult result) {
        ++completions;
        EXPECT_EQ(result.kind(), MPVSeekResult::Kind::failed);
    });
    drain();
    EXPECT_EQ(completions, 1);
    EXPECT_NEAR(clock.now() - start, 5.1, 0.2);
    EXPECT_EQ(engine.calls("abortAsyncCommand").size(), 1u);
    // The command was submitted and its end was never seen, so the domain keeps its boundary under
    // the reported identity. While that is kept, new native work is refused.
    ASSERT_TRUE(lost && domain->retainsBoundary(*lost));
    EXPECT_TRUE(engine.destroyedHandles().empty()) << "the retained client lives on";

    // The engine answers normally again from here, so the failure below comes from the retained
    // boundary and not from another silent wait.
    script.onSubmit = settlesLikeTheEngine;
    EXPECT_EQ(seek(3.0)->kind(), MPVSeekResult::Kind::failed) << "refused while the predecessor is kept";
    // Detaching is what releases the boundary and destroys the client that was kept with it. The
    // count of one also shows that the refused seek left no client of its own behind.
    worker->detachAndWait();
    EXPECT_FALSE(domain->retainsBoundary(*lost));
    EXPECT_EQ(engine.destroyedHandles().size(), 1u);
}

TEST_F(PlaybackCommandWorker, StaleEvidenceFailsBooleanCompletionsOnTheMainThread)
{
    std::optional<bool> exact;
    worker->seekExact(1, 2.0, [&](bool done) { exact = done; });
    // This waits for the decoder queue only. The completion is still to be delivered by the main
    // thread's event loop, which leaves a gap in which the evidence can become stale.
    domain->queue().sync([] {});
    domain->invalidate(); // a later command moved the revision before delivery
    QCoreApplication::processEvents();
    EXPECT_EQ(exact, std::optional<bool>(false));

    // The same kind of request with nothing moving the revision in between reports success, so the
    // false above is due to the invalidation alone.
    std::optional<bool> preview;
    worker->seekPreview(2, 2.0, [&](bool done) { preview = done; });
    drain();
    EXPECT_EQ(preview, std::optional<bool>(true));
}

TEST_F(PlaybackCommandWorker, SupersessionByGenerationFailsTheRunningRequestOnly)
{
    std::optional<bool> result;
    // Holding the queue keeps request 5 pending, so cancel() and invalidate() act on it before any
    // native work starts.
    auto release = blockQueue();
    worker->seekPosition(5, 1.0, true, true, [&](bool done) { result = done; });
    worker->cancel(4); // another generation: nothing happens
    EXPECT_TRUE(worker->operation(5).has_value());
    // The generation number alone would still match here. The queued request has to compare the
    // operation's identity too, or it would run although it was superseded.
    worker->invalidate(5); // same generation, new identity
    release.set_value();
    drain();
    EXPECT_EQ(result, std::optional<bool>(false));
    EXPECT_TRUE(commands().empty());

    // Unlike invalidate(), which puts a new operation in place, cancel() with the matching
    // generation leaves no operation at all.
    worker->cancel(5);
    EXPECT_FALSE(worker->operation(5).has_value());
}

TEST_F(PlaybackCommandWorker, ResumingPreparedPlaybackNeedsTheRequestToStillBeCurrent)
{
    std::optional<bool> prepared;
    worker->prepareAppDrivenMovement(3, 1.5, [&](bool done) { prepared = done; });
    drain();
    ASSERT_EQ(prepared, std::optional<bool>(true));
    // Preparation makes writes of its own. Clearing the record means that whatever is found below
    // comes from the resume.
    engine.clearCalls();

    // Generation 4 takes the place of 3, so the late resume for 3 must not start playback under
    // the newer request.
    worker->invalidate(4);
    worker->resumePreparedPlayback(3);
    drain();
    EXPECT_TRUE(writes().empty());

    worker->prepareAppDrivenMovement(5, 1.5, [](bool) {});
    drain();
    engine.clearCalls();
    worker->resumePreparedPlayback(5);
    drain();
    EXPECT_EQ(writes(), (Strings { "setPropertyString pause no" }));
    // The pause is lifted on the core handle and not on a private client made for a seek.
    EXPECT_EQ(engine.calls("setPropertyString").at(0).handle, engine.core());
}

TEST_F(PlaybackCommandWorker, EnginePreparationWritesTheOrdinaryOptionsAndRestoresTheDirection)
{
    worker->attach(engine.core(), debianEngine());
    // The direction is set under the name this engine's facts list. An engine left playing
    // backward has to be turned forward before the seek, which the order of the two commands below
    // checks.
    engine.setProperty("play-dir", std::string("backward"));
    engine.setProperty("time-pos", 3.0);
    std::optional<MPVSeekResult> result;
    worker->prepareEngineStartup(9, 3.0, 1, [&](MPVSeekResult value) { result = value; });
    drain();

    EXPECT_EQ(writes(), (Strings { "setPropertyString pause yes", "setPropertyString speed 1.0", "setPropertyString audio-pitch-correction yes", "setPropertyString vd-queue-enable no", "setPropertyString framedrop vo", "setPropertyString vd-lavc-skipframe none", "setPropertyString vd-lavc-skiploopfilter none", "setPropertyString vd-lavc-fast no", "setPropertyString vd-lavc-threads 0" }));
    // The direction travels as a "set" command, so it is missing from writes() above. The seek
    // aims at 3.0 - 0.04 + 0.0051 = 2.9651, and the picture reported at 3.0 proves it.
    EXPECT_EQ(commands(), (Strings { "commandAsync set play-dir forward", "commandAsync seek 2.9651 absolute+exact" }));
    EXPECT_EQ(engine.calls("createClient").at(0).arguments, (Strings { "orvan-frame-restoration" }));
    ASSERT_TRUE(result && result->completed());
    EXPECT_EQ(result->evidence()->target(), 3.0);
}

TEST_F(PlaybackCommandWorker, PausingSeekFailsWhenTheEngineIsNotPausedAfterwards)
{
    // One engine says plainly that it is playing, the other gives a pause value that cannot be
    // read as a flag. Both must count as not paused.
    const FakeMPVClientAPI::Value states[] = { false, std::string("not a flag") };
    for (const auto& state : states) {
        // The state changes when the command is submitted, after the worker has asked for the
        // pause. A check made only before the seek would miss it.
        script.onCall = [&](const auto& call) {
            if (call.function == "commandAsync")
                engine.setProperty("pause", state);
        };
        EXPECT_EQ(seek(2.0)->kind(), MPVSeekResult::Kind::failed);
    }
    // The hook of the last turn is still installed, so the pause is unreadable here as well. The
    // seek completes, but its evidence says it is not paused and so does not permit a capture.
    std::optional<MPVSeekResult> running;
    worker->seekRunningPreview(2, 2.0, false, [&](MPVSeekResult value) { running = value; });
    drain();
    ASSERT_TRUE(running && running->completed()) << "a resuming seek does not need the pause";
    EXPECT_FALSE(running->evidence()->paused);
    EXPECT_FALSE(running->evidence()->permitsCapture());
}

TEST_F(PlaybackCommandWorker, RetirablePreviewIsTheFrameworkCommandOnlyWhereTheEngineHasIt)
{
    // The revocable setting and the dialect vary separately, because the choice of command depends
    // on both.
    struct Case {
        const char* what;
        bool revocable;
        std::optional<MPVEngineDialect> dialect;
        const char* sent;
    };
    MPVEngineFacts framework = [] {
        MPVEngineFacts facts;
        facts.commandArgumentCounts = { { "seek", 3 }, { "orvan-seek", 2 }, { "orvan-press-seek", 1 } };
        return facts;
    }();
    // The framework commands take 3.5 as it is. The stock engine gets the exact seek at 3.5 - 0.04
    // + 0.0051 = 3.4651, even with revocable seeks enabled, since its dialect lacks both framework
    // commands.
    const Case cases[] = {
        { "revocable seeks", true, MPVEngineDialect(framework), "commandAsync orvan-seek 3.5 preview" },
        { "press seek only", false, MPVEngineDialect(framework), "commandAsync orvan-press-seek 3.5" },
        { "stock engine", true, debianEngine(), "commandAsync seek 3.4651 absolute+exact" },
    };
    // The picture at 3.48 lasts until 3.52 and holds 3.5, so the fallback seek settles at the
    // first attempt and sends one command.
    engine.setProperty("time-pos", 3.48);
    for (const auto& entry : cases) {
        auto revocable = MPVPlaybackCommandWorker::create(domain,
            { .api = &engine, .clock = &clock, .supportsRevocableSeeks = entry.revocable });
        revocable->attach(engine.core(), *entry.dialect);
        // Cleared after attaching, so the transcript holds this case's request and nothing from
        // the turn before.
        engine.clearCalls();
        std::optional<MPVSeekResult> result;
        revocable->seekRetirablePreview(1, 3.5, [&](MPVSeekResult value) { result = value; });
        drain();
        EXPECT_EQ(commands(), (Strings { entry.sent })) << entry.what;
        EXPECT_TRUE(result && result->completed()) << entry.what;
        revocable->detachAndWait();
    }
}

TEST_F(PlaybackCommandWorker, ConfirmedScrubGoalBecomesTheTarget)
{
    auto framework = MPVPlaybackCommandWorker::create(domain,
        { .api = &engine, .clock = &clock, .supportsRevocableSeeks = true });
    framework->attach(engine.core());
    // The reply must echo the submitted request's ID to be taken as its answer. It carries 6.96,
    // the position the engine chose for a request of 7.0, and that value has to replace the target
    // in the evidence.
    script.onSubmit = [](const auto& call) {
        return std::vector<FakeEvent> { engineEvent(MPV_EVENT_SEEK), engineEvent(MPV_EVENT_PLAYBACK_RESTART),
            replyEvent(call.replyUserData, 0, 6.96) };
    };
    std::optional<MPVSeekResult> result;
    framework->seekRetirablePreview(1, 7.0, [&](MPVSeekResult value) { result = value; });
    drain();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->kind(), MPVSeekResult::Kind::confirmedScrubGoal);
    ASSERT_TRUE(result->evidence().has_value());
    EXPECT_EQ(result->evidence()->target(), 6.96);
}

TEST_F(PlaybackCommandWorker, ForwardStepOnAnEngineWithoutTheFlagIsSilencedUntilItStops)
{
    worker->attach(engine.core(), debianEngine());
    // This text is expected back unchanged in the last write, so the worker must restore what it
    // read and not a default.
    engine.setProperty("replaygain-fallback", std::string("0.000000"));
    // The step plays until its frame is shown, then pauses again.
    int looks = 0;
    // The step's running time is counted in reads of the pause flag: playback starts with the
    // command and ends at the third look. Restoring the gain earlier would let the rest of the
    // step be heard.
    script.onCall = [&](const auto& call) {
        if (call.function == "command")
            engine.setProperty("pause", false);
        if (call.function == "getPropertyFlag" && call.arguments == Strings { "pause" } && ++looks == 3)
            engine.setProperty("pause", true);
    };
    // The outer optional tells whether the callback ran, the inner one whether the step yielded a
    // receipt.
    std::optional<std::optional<MPVNativeStepReceipt>> receipt;
    worker->step(6, 4.0, Direction::forward, 0.5, [&](auto value) { receipt = value; });
    drain();

    EXPECT_EQ(commands(), (Strings { "command frame-step" }));
    EXPECT_EQ(writes(), (Strings { "setPropertyString pause yes", "setPropertyString speed 0.5", "setPropertyString vd-queue-enable no", "setPropertyString replaygain-fallback -200", "setPropertyString replaygain-fallback 0.000000" }));
    EXPECT_GE(looks, 3) << "the gain came back only once the step had stopped";
    ASSERT_TRUE(receipt && receipt->has_value());
    EXPECT_EQ((*receipt)->commandID, 6u);
    EXPECT_EQ((*receipt)->direction, Direction::forward);
    EXPECT_TRUE((*receipt)->ticket.isCurrent());

    // The next step reads neither the gain nor sets up a client again; the
    // client goes with the engine handle, or the engine could never end.
    looks = 0;
    worker->step(7, 4.04, Direction::forward, 0.5, [&](auto value) { receipt = value; });
    drain();
    ASSERT_TRUE(receipt && receipt->has_value());
    // (The file's path is read too, for where its pictures end.)
    Strings gainReads;
    for (const auto& read : engine.transcript({ "getPropertyString" })) {
        if (read != "getPropertyString path")
            gainReads.push_back(read);
    }
    // The record was not cleared between the steps, so one read and one created client cover both
    // of them.
    EXPECT_EQ(gainReads, (Strings { "getPropertyString replaygain-fallback" }));
    EXPECT_EQ(engine.transcript({ "createClient" }),
        (Strings { std::string("createClient ") + MPVPlaybackCommandWorker::forwardStepClientName }));
    EXPECT_EQ(writes().back(), "setPropertyString replaygain-fallback 0.000000");
    // The handle that observes a property identifies the step client, so its life can be followed:
    // it outlasts both steps and ends when the worker detaches.
    const auto watching = engine.calls("observeProperty");
    ASSERT_EQ(watching.size(), 1u);
    const auto destroyed = [&] {
        const auto handles = engine.destroyedHandles();
        return std::find(handles.begin(), handles.end(), watching[0].handle) != handles.end();
    };
    EXPECT_FALSE(destroyed());
    worker->detachAndWait();
    EXPECT_TRUE(destroyed());
}

TEST_F(PlaybackCommandWorker, ForwardStepOnAnEngineWithTheFlagAsksForSilenceItself)
{
    std::optional<std::optional<MPVNativeStepReceipt>> receipt;
    worker->step(6, 4.0, Direction::forward, 1, [&](auto value) { receipt = value; });
    drain();
    // The default dialect lets the command itself carry the mute, so the gain is neither lowered
    // nor restored in the writes below.
    EXPECT_EQ(commands(), (Strings { "command frame-step 1 mute" }));
    EXPECT_EQ(writes(), (Strings { "setPropertyString pause yes", "setPropertyString speed 1.0", "setPropertyString vd-queue-enable no" }));
    EXPECT_TRUE(receipt && receipt->has_value());

    // When the engine refuses the command the callback still runs, but with an empty receipt in
    // place of the one from the first step.
    engine.setCommandResult("frame-step", MPV_ERROR_COMMAND);
    worker->step(7, 4.0, Direction::forward, 1, [&](auto value) { receipt = value; });
    drain();
    ASSERT_TRUE(receipt.has_value());
    EXPECT_FALSE(receipt->has_value());
}

// From the first frame of a group of pictures the engine's step back needs
// the group before; a demuxer that starts too late leaves the step where it
// was, or after it.
TEST_F(PlaybackCommandWorker, BackwardStepThatDidNotGoBackStartsTheDemuxerEarlierAndStepsAgainFromTheOrigin)
{
    engine.setProperty("time-pos", 2.0);
    int backSteps = 0;
    script.onCall = [&](const FakeMPVClientAPI::Call& call) {
        if (call.function != "commandAsync")
            return;
        // The first step lands at 2.04, behind the origin, and the second at 1.96. The seek in
        // between returns to 2.0, since a second step from 2.04 would only get back to where the
        // request began.
        if (call.arguments == Strings { "frame-back-step" })
            engine.setProperty("time-pos", ++backSteps == 1 ? 2.04 : 1.96);
        else if (!call.arguments.empty() && call.arguments[0] == "seek")
            engine.setProperty("time-pos", 2.0);
    };
    std::optional<std::optional<MPVNativeStepReceipt>> receipt;
    worker->step(8, 2.0, Direction::backward, 1, [&](auto value) { receipt = value; });
    drain();
    ASSERT_TRUE(receipt && *receipt);
    EXPECT_EQ(commands(),
        (Strings { "commandAsync frame-back-step", "commandAsync seek 2.0 absolute+exact",
            "commandAsync frame-back-step" }));
    const auto written = writes();
    ASSERT_FALSE(written.empty());
    // The reach of 1.0 is the last write, so it is kept: this time it brought the landing before
    // the origin.
    EXPECT_EQ(written.back(), "setPropertyString file-local-options/hr-seek-demuxer-offset 1.0");
}

TEST_F(PlaybackCommandWorker, BackwardStepRunsOnItsOwnClientUnlessAtTheStart)
{
    struct Case {
        std::optional<double> position;
        bool attempted;
    };
    // At 0.0 there is no earlier frame, so no command is sent and the receipt is empty. A position
    // that cannot be read is no proof of being at the start, so the step is still tried.
    const Case cases[] = { { 0.0, false }, { std::nullopt, true }, { 2.0, true } };
    for (const auto& entry : cases) {
        // Where the position is known, the step moves it back one interval, for example from 2.0
        // to 1.96. Without that movement the worker would take the step as failed and try again
        // with an earlier demuxer start.
        script.onCall = [&](const FakeMPVClientAPI::Call& call) {
            if (entry.position && call.function == "commandAsync" && call.arguments == Strings { "frame-back-step" })
                engine.setProperty("time-pos", *entry.position - 0.04);
        };
        if (entry.position)
            engine.setProperty("time-pos", *entry.position);
        else
            engine.removeProperty("time-pos");
        engine.clearCalls();
        std::optional<std::optional<MPVNativeStepReceipt>> receipt;
        worker->step(8, 2.0, Direction::backward, 1, [&](auto value) { receipt = value; });
        drain();
        ASSERT_TRUE(receipt.has_value());
        EXPECT_EQ(receipt->has_value(), entry.attempted);
        EXPECT_EQ(commands(), entry.attempted ? Strings { "commandAsync frame-back-step" } : Strings {});
        if (entry.attempted) {
            EXPECT_EQ(engine.calls("createClient").at(0).arguments, (Strings { "orvan-backward-step" }));
            EXPECT_EQ((*receipt)->direction, Direction::backward);
        }
    }
}

TEST_F(PlaybackCommandWorker, DetachedWorkerFailsEveryRequestAtAdmission)
{
    worker->detachAndWait();
    int completions = 0;
    worker->seekWithEvidence(1, 1.0, true, true, [&](MPVSeekResult result) {
        // Adding the comparison counts a completion only if it reports failure, so the total of
        // four proves that each request completed and that none succeeded.
        completions += result.kind() == MPVSeekResult::Kind::failed;
    });
    worker->step(2, 1.0, Direction::forward, 1, [&](auto receipt) { completions += !receipt; });
    worker->prepareEngineStartup(3, 1.0, 1, [&](MPVSeekResult result) {
        completions += result.kind() == MPVSeekResult::Kind::failed;
    });
    worker->prepareAppDrivenMovement(4, 1.0, [&](bool done) { completions += !done; });
    drain();
    EXPECT_EQ(completions, 4);
    EXPECT_TRUE(engine.calls("createClient").empty());
    EXPECT_TRUE(writes().empty());

    // Detaching is not final: the same worker accepts requests again once a handle is attached.
    worker->attach(engine.core());
    EXPECT_TRUE(seek(1.0)->completed());
}

TEST_F(PlaybackCommandWorker, TargetsThatAreNoTimeNeverReachTheEngine)
{
    // NaN compares false with every number, so a plain range check could let it through. Infinity
    // takes the other entry point, to show that the check is not limited to evidence seeks.
    EXPECT_EQ(seek(std::numeric_limits<double>::quiet_NaN())->kind(), MPVSeekResult::Kind::failed);
    std::optional<bool> prepared;
    worker->prepareAppDrivenMovement(2, std::numeric_limits<double>::infinity(), [&](bool done) { prepared = done; });
    drain();
    EXPECT_EQ(prepared, std::optional<bool>(false));
    EXPECT_TRUE(commands().empty());
}

} // namespace
} // namespace orvan::test
