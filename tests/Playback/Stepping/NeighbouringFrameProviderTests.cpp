/*
 * Walks single-frame steps by hand through their stages: request, command receipt, newly published
 * frame, agreeing paused samples, capture, reveal and draw. The provider's callbacks mostly write
 * lines into one list, so the order of hold, settle, release and finish can be compared as text. A
 * step may also show a cached neighbour at once, and the native steps owed for such previews then
 * catch up one at a time and report once at the end. Previews, published frames and captures draw
 * their serials from one rising counter, since the provider tells new pictures from old ones by
 * serial.
 */
#include "Playback/Stepping/MPVNeighbouringFrameProvider.hpp"

#include "ManualClock.hpp"
#include "StepTestSupport.hpp"
#include "TraceCapture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;
using Direction = KeyboardNavigationDirection;

constexpr double origin = 2.0;
constexpr double frame = 0.04;
// The anchor, the hold and the newest publication all begin at this serial, so the first picture a
// test publishes or previews gets 11.
constexpr std::uint64_t anchorSerial = 10;

std::string number(double value)
{
    char text[32];
    // Six significant digits hide the rounding of sums such as 2.0 + 0.04, so a logged position
    // reads 2.04 and can be compared as text.
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The provider with the engine controller's callbacks written down as lines,
// a command worker that keeps each step until answered, and a renderer that
// publishes each causal capture with the next serial when asked.
class NeighbouringFrameProvider : public ::testing::Test {
protected:
    void SetUp() override
    {
        provider.onRequestFinished = [this](std::uint64_t identity, bool succeeded) {
            log("finished " + std::to_string(identity) + (succeeded ? " true" : " false"));
        };
        // The hold reports its own newest serial separately from the pipeline's, so a test can
        // make the two disagree.
        provider.onHoldPresentation = [this] {
            log("hold");
            return FramePresentationHold { anchorSerial, holdLatest, anchorSerial };
        };
        provider.onReleasePresentation = [this](bool showLatest) { log(showLatest ? "release latest" : "release"); };
        // The returned flag lets a test play a renderer that cannot show the captured picture.
        provider.onRevealPresentation = [this](std::uint64_t serial) {
            log("reveal " + std::to_string(serial));
            return reveals;
        };
        provider.onRepinDrawnPreview = [this] {
            log("repin");
            return repins;
        };
        provider.onKeepDrawnPreview = [this] { log("keep"); };
        // The capture is only noted here. The test answers it later, or rejects it, which keeps
        // the time between asking and publishing open for checks.
        provider.onCaptureFrame = [this](const PositionPublicationProvenance& provenance,
                                      const MPVDecoderFrameEvidence& evidence) {
            captures.push_back({ CausalFramePublicationProvenance::position(provenance), evidence });
        };
        // The counter is read when the snapshot is asked for, so raising it before a request
        // changes the baseline that request sees.
        provider.onPresentationTraceSnapshot = [this] { return FramePresentationTraceSnapshot { {}, latest, {} }; };
        provider.onAuthoritativePositionSettled = [this](double position, std::optional<std::uint64_t> serial) {
            log("settled " + number(position) + " " + std::to_string(serial.value_or(0)));
        };
    }

    void log(std::string line) { calls.push_back(std::move(line)); }

    // The scrub cache holds every neighbour: each is drawn at once.
    void cacheNeighbours()
    {
        // Installing this callback is what makes previews available; without it no neighbour is
        // shown. Each preview takes a serial of its own and lies one frame from the origin it was
        // asked for, so 2.0 gives 2.04 forward and 1.96 backward.
        provider.onPreviewNeighbour = [this](const FrameStepPreviewRequest& request) {
            previewRequests.push_back(request);
            const double position = request.origin + multiplier(request.direction) * frame;
            return std::optional(PresentationFrame { ++latest, PositionAdmissionContracts::PositionEvidence::sampled(position) });
        };
    }

    void request(Direction direction = Direction::forward, std::uint64_t identity = 1,
        std::optional<std::uint64_t> serial = anchorSerial)
    {
        provider.request({
            .identity = identity,
            .direction = direction,
            .anchor = { session, 1, origin, serial },
            .ordinarySpeed = 1,
        });
    }

    // By default the receipt matches the newest step exactly. The arguments change one property at
    // a time, and the decoder revision is read at the moment of the call, so a receipt should be
    // built just before it is delivered.
    MPVNativeStepReceipt receipt(std::optional<double> from = std::nullopt, std::optional<Direction> direction = {},
        std::uint64_t revisionOffset = 0) const
    {
        const auto& step = commands->steps.back();
        return { MPVDecoderTicket(domain, domain->observationRevision() + revisionOffset), step.generation,
            from.value_or(step.origin), direction.value_or(step.direction), std::nullopt, std::nullopt };
    }
    void answer() { commands->answer(receipt()); }

    // A new frame in the step's direction, the receipt, and the stopped engine.
    void runToCapture(double position)
    {
        // One sample cannot show that the engine has stopped, so the same position is observed
        // twice. The new frame may arrive before the receipt, but both have to be there before the
        // samples lead to a capture.
        provider.framePublished(++latest, position, FramePublicationUpdate::newFrame);
        answer();
        provider.positionObserved(position, true, false);
        provider.positionObserved(position, true, false);
    }
    // The renderer publishes the capture asked for last.
    bool deliverCapture()
    {
        const auto& capture = captures.back();
        // The capture gets a serial above the frame published before it, and the result tells
        // whether the provider accepted it as the picture to be drawn.
        return provider.frameCaptured(++latest, *capture.provenance.positionProvenance(), capture.evidence);
    }
    bool isCapturing() const
    {
        return provider.stepInFlight()
            && std::holds_alternative<MPVNeighbouringFrameProvider::Capturing>(provider.stepInFlight()->nativeProgress);
    }
    bool isAwaitingCommand() const
    {
        return provider.stepInFlight()
            && std::holds_alternative<MPVNeighbouringFrameProvider::AwaitingCommand>(
                provider.stepInFlight()->nativeProgress);
    }
    std::size_t indexOf(const std::string& line) const
    {
        // Gives the position of the first matching line, or the size of the list when there is
        // none. Comparing with that size is therefore how the tests ask whether a line was logged
        // at all.
        return static_cast<std::size_t>(std::find(calls.begin(), calls.end(), line) - calls.begin());
    }

    // The callback does nothing with the mpv handle; the tests use the domain for its observation
    // revision, which the receipts have to match.
    std::shared_ptr<MPVDecoderExecutionDomain> domain = MPVDecoderExecutionDomain::create([](mpv_handle*) {});
    std::shared_ptr<StepRecordingCommands> commands = std::make_shared<StepRecordingCommands>();
    std::shared_ptr<RecordingAudioPreview> audio = std::make_shared<RecordingAudioPreview>();
    test::ManualClock clock { 100 };
    // Members are initialised in the order of declaration, so the commands, the audio preview and
    // the clock have to stand above the provider that takes them.
    MPVNeighbouringFrameProvider provider { commands, audio, clock };
    MediaSessionID session { Uuid::random() };
    std::uint64_t latest = anchorSerial;
    std::uint64_t holdLatest = anchorSerial;
    bool reveals = true;
    bool repins = false;
    std::vector<CausalFrameCapture> captures;
    std::vector<FrameStepPreviewRequest> previewRequests;
    std::vector<std::string> calls;
};

// The plain case without previews: the published frame gets serial 11 and the capture 12. The step
// ends only when serial 12 has been drawn, not when the capture is accepted.
TEST_F(NeighbouringFrameProvider, AForwardStepCompletesOnItsDrawnCaptureInOrder)
{
    TraceCapture trace;
    request();
    ASSERT_EQ(commands->steps.size(), 1u);
    EXPECT_EQ(commands->steps[0].origin, origin);
    runToCapture(origin + frame);
    ASSERT_EQ(captures.size(), 1u);
    EXPECT_EQ(captures[0].evidence.settledEnginePosition, origin + frame);
    ASSERT_TRUE(deliverCapture());
    const std::uint64_t serial = latest;
    EXPECT_TRUE(provider.stepAwaitingDraw());

    provider.mainFrameDrawn(serial - 1); // another serial changes nothing
    EXPECT_TRUE(provider.hasActiveRequest());
    provider.mainFrameDrawn(serial);

    // Authoritative while still held, released next, the owner hears last.
    const std::vector<std::string> tail { "settled 2.04 " + std::to_string(serial), "release", "finished 1 true" };
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(std::vector(calls.end() - 3, calls.end()), tail);
    EXPECT_FALSE(provider.hasActiveRequest());
    EXPECT_FALSE(provider.discretePresentationIsHeld());
    ASSERT_EQ(audio->plays.size(), 1u);
    EXPECT_EQ(audio->plays[0].from, origin);
    EXPECT_EQ(audio->plays[0].through, origin + frame);
    // An operation ID is expected here because a trace is being captured; the test without tracing
    // expects none.
    EXPECT_TRUE(audio->plays[0].operationID);

    const auto recorded = names(trace.stop({ "frame.commit", "frame.discreteCompleted", "audioPreview.intervalSelected",
        "precision.exited" }));
    const std::vector<std::string> expected { "frame.commit", "frame.discreteCompleted", "audioPreview.intervalSelected",
        "precision.exited" };
    EXPECT_EQ(recorded, expected);
}

// Past the last picture the engine's clock follows the sound and may stand
// before the step's origin: a receipt that names the picture the step landed
// on settles the step there, whatever the clock says.
TEST_F(NeighbouringFrameProvider, AStepThatKnowsThePictureItLandedOnCommitsItsTime)
{
    request();
    const double landed = origin + frame;
    // The clock is placed at 1.85, before the origin at 2.0, while the picture lies at 2.04.
    // Judged by the clock alone, this forward step would seem to have gone backward.
    const double soundClock = origin - 0.15;
    provider.framePublished(++latest, soundClock, FramePublicationUpdate::newFrame);
    auto answered = receipt();
    answered.landedPicture = landed;
    commands->answer(answered);
    provider.positionObserved(soundClock, true, false);
    // The samples 1.85 and 1.90 are far more than a millisecond apart, yet the capture is asked
    // for: with the landed picture known, the step does not wait for the clock to agree with
    // itself.
    provider.positionObserved(soundClock + 0.05, true, false);
    ASSERT_EQ(captures.size(), 1u);
    EXPECT_EQ(captures[0].evidence.settledEnginePosition, landed);
    ASSERT_TRUE(deliverCapture());
    // The clock wanders on while the captured picture waits for its draw.
    provider.positionObserved(soundClock + 0.02, true, false);
    ASSERT_TRUE(provider.stepAwaitingDraw());
    provider.mainFrameDrawn(latest);
    EXPECT_EQ(calls.back(), "finished 1 true");
    EXPECT_NE(indexOf("settled " + number(landed) + " " + std::to_string(latest)), calls.size());
    ASSERT_EQ(audio->plays.size(), 1u);
    EXPECT_EQ(audio->plays[0].through, landed);
}

// Uses no trace capture, so the interval is still played but has no operation to be tied to.
TEST_F(NeighbouringFrameProvider, WithoutTracingTheStepAudioCarriesNoOperation)
{
    request();
    runToCapture(origin + frame);
    ASSERT_TRUE(deliverCapture());
    provider.mainFrameDrawn(latest);
    ASSERT_EQ(audio->plays.size(), 1u);
    EXPECT_FALSE(audio->plays[0].operationID);
}

TEST_F(NeighbouringFrameProvider, OnlyACurrentReceiptForTheStepsOriginAndDirectionIsTaken)
{
    struct Case {
        const char* name;
        double originOffset;
        std::optional<Direction> direction;
        std::uint64_t revisionOffset;
        bool taken;
    };
    // The origin is compared exactly, so even 1e-9 of difference makes a receipt foreign. A
    // receipt that is not taken leaves the step waiting and does not fail it, since the right one
    // may still come.
    const Case cases[] {
        { "matching", 0, {}, 0, true },
        { "stale decoder revision", 0, {}, 1, false },
        { "another origin by a hair", 1e-9, {}, 0, false },
        { "another direction", 0, Direction::backward, 0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        provider.cancel();
        request();
        commands->answer(receipt(origin + c.originOffset, c.direction, c.revisionOffset));
        EXPECT_EQ(isAwaitingCommand(), !c.taken);
        EXPECT_TRUE(provider.hasActiveRequest());
    }
}

TEST_F(NeighbouringFrameProvider, AReceiptAfterCancellationIsIgnoredWithoutARecord)
{
    TraceCapture trace;
    request();
    provider.cancel();
    EXPECT_FALSE(provider.discretePresentationIsHeld());
    // This receipt still carries the generation of the cancelled step, so it has to be dropped
    // without reviving the step, tracing anything or reporting to the owner.
    answer();
    EXPECT_FALSE(provider.hasActiveRequest());
    EXPECT_TRUE(trace.stop({ "frame.nativeCommandReady", "frame.nativeCommandFailed" }).empty());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "finished 1 false"), 0);
}

TEST_F(NeighbouringFrameProvider, AMissingReceiptFailsTheStepAfterReleasingEverything)
{
    request();
    commands->answer(std::nullopt);
    EXPECT_FALSE(provider.hasActiveRequest());
    ASSERT_EQ(commands->invalidations.size(), 1u);
    // The failure moves the provider to a new generation and invalidates the commands with it, so
    // the work of the failed step can no longer be taken for current.
    EXPECT_EQ(commands->invalidations[0], provider.operationGeneration());
    EXPECT_EQ(audio->stops, 1);
    // The owner may ask for another step as soon as it hears of the failure, so the hold has to be
    // gone by then.
    EXPECT_LT(indexOf("release"), indexOf("finished 1 false"));
    EXPECT_EQ(calls.back(), "finished 1 false");
}

TEST_F(NeighbouringFrameProvider, ASecondRequestWhileActiveIsRefusedAndTheFirstStillCompletes)
{
    request();
    request(Direction::forward, 2);
    // The refusal carries the identity of the second request and comes at once. It must leave the
    // first step's command and state alone, as the rest of the test shows.
    EXPECT_EQ(calls.back(), "finished 2 false");
    EXPECT_EQ(commands->steps.size(), 1u);
    runToCapture(origin + frame);
    ASSERT_TRUE(deliverCapture());
    provider.mainFrameDrawn(latest);
    EXPECT_EQ(calls.back(), "finished 1 true");
}

TEST_F(NeighbouringFrameProvider, TheBaselineIsTheNewestOfPipelineAnchorAndHoldAndIsNeverOutput)
{
    // The pipeline stands at 12, the anchor at 10 and the hold at 15, so only serials above 15 can
    // belong to this step.
    latest = 12;
    holdLatest = 15;
    TraceCapture trace;
    request();
    ASSERT_TRUE(provider.stepInFlight());
    EXPECT_EQ(provider.stepInFlight()->afterPublicationSerial, 15u);

    provider.framePublished(15, origin + frame, FramePublicationUpdate::newFrame);
    EXPECT_FALSE(provider.stepInFlight()->latestOutput);
    // A serial above the baseline is not enough: a redraw shows the old picture again and must not
    // pass for the step's output. The same serial counts once it is published as a new frame.
    provider.framePublished(16, origin + frame, FramePublicationUpdate::redraw);
    EXPECT_FALSE(provider.stepInFlight()->latestOutput);
    provider.framePublished(16, origin + frame, FramePublicationUpdate::newFrame);
    ASSERT_TRUE(provider.stepInFlight()->latestOutput);
    EXPECT_EQ(provider.stepInFlight()->latestOutput->serial, 16u);

    // Three publications leave only two observed records, and just the last one goes on to become
    // a stored candidate.
    const auto recorded = names(trace.stop({ "frame.publicationObserved", "frame.nonAdvancingPublicationIgnored",
        "frame.discreteCandidate", "frame.candidateStored" }));
    const std::vector<std::string> expected { "frame.publicationObserved", "frame.nonAdvancingPublicationIgnored",
        "frame.publicationObserved", "frame.discreteCandidate", "frame.candidateStored" };
    EXPECT_EQ(recorded, expected);
}

TEST_F(NeighbouringFrameProvider, TheStoppedEngineSettlesOnTwoPausedSamplesWithinAMillisecond)
{
    struct Sample {
        std::optional<double> position;
        bool paused;
    };
    struct Case {
        const char* name;
        std::vector<Sample> samples;
        bool captured;
    };
    const double stop = origin + frame;
    // Each sample is compared with the one directly before it: 2.04, 2.042, 2.042 settles on the
    // last pair. An unpaused or missing position breaks the pair, so agreeing samples on either
    // side of it do not count. A forward step standing at its origin has not moved and is not
    // captured.
    const std::vector<Case> cases {
        { "0.0005 apart", { { stop, true }, { stop + 0.0005, true } }, true },
        { "0.002 apart", { { stop, true }, { stop + 0.002, true } }, false },
        { "0.002 apart, then agreeing", { { stop, true }, { stop + 0.002, true }, { stop + 0.002, true } }, true },
        { "unpaused between", { { stop, true }, { stop, false }, { stop, true } }, false },
        { "no position between", { { stop, true }, { std::nullopt, true }, { stop, true } }, false },
        { "standing at the origin", { { origin, true }, { origin, true } }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        provider.cancel();
        captures.clear();
        request();
        provider.framePublished(++latest, stop, FramePublicationUpdate::newFrame);
        answer();
        for (const auto& sample : c.samples)
            provider.positionObserved(sample.position, sample.paused, false);
        EXPECT_EQ(isCapturing(), c.captured);
        EXPECT_EQ(captures.size(), c.captured ? 1u : 0u);
    }
}

TEST_F(NeighbouringFrameProvider, ASettlingStepAsksForEngineSamplesAtOnceAFewTimesWhilePaused)
{
    int asked = 0;
    provider.onSampleEngine = [&] { ++asked; };
    const double stop = origin + frame;

    // Nothing is asked before both the receipt and a new frame are there.
    request();
    answer();
    EXPECT_EQ(asked, 0);
    // The count goes to 1 when receipt and frame are both there, and to 2 after the first paused
    // sample. The second sample agrees with the first, so there is nothing left to ask.
    provider.framePublished(++latest, stop, FramePublicationUpdate::newFrame);
    EXPECT_EQ(asked, 1);
    provider.positionObserved(stop, true, false);
    EXPECT_EQ(asked, 2);
    // Settled: the capture is asked for and no further sample.
    provider.positionObserved(stop, true, false);
    EXPECT_TRUE(isCapturing());
    EXPECT_EQ(asked, 2);

    // An engine that keeps moving while paused is asked a few times only,
    // and a running one is left to the periodic samples.
    provider.cancel();
    asked = 0;
    request();
    provider.framePublished(++latest, stop, FramePublicationUpdate::newFrame);
    answer();
    // Positions 0.01 apart never agree, so each sample would call for another. One request at the
    // receipt and three after the first samples make four, and the remaining seven samples bring
    // no more.
    for (int sample = 0; sample < 10; ++sample)
        provider.positionObserved(stop + 0.01 * sample, true, false);
    EXPECT_EQ(asked, 4);
    provider.cancel();
    asked = 0;
    request();
    provider.framePublished(++latest, stop, FramePublicationUpdate::newFrame);
    answer();
    provider.positionObserved(stop, false, false);
    EXPECT_EQ(asked, 1);
}

TEST_F(NeighbouringFrameProvider, TheEndOfFileFailsAForwardStepOnlyAfterItsReceipt)
{
    struct Case {
        const char* name;
        Direction direction;
        bool receipt;
        bool fails;
    };
    // Before the receipt, the end flag says nothing about what this step did, so the step stays
    // active. A backward step moves away from the end and is not failed by the flag at all.
    const Case cases[] {
        { "forward before the receipt", Direction::forward, false, false },
        { "forward after the receipt", Direction::forward, true, true },
        { "backward after the receipt", Direction::backward, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        provider.cancel();
        calls.clear();
        request(c.direction);
        if (c.receipt)
            answer();
        // One sample: a backward step settled where it began fails too, below.
        provider.positionObserved(origin, true, true);
        if (c.direction == Direction::forward)
            provider.positionObserved(origin, true, true);
        EXPECT_EQ(provider.hasActiveRequest(), !c.fails);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "finished 1 false"), c.fails ? 1 : 0);
    }
}

// A stopped engine that cannot take the step fails it at once: a backward
// step settled where it began (the first frame, which the owner hears of) or
// after it, a forward step held at the end with no new frame published even
// though the sound carried the engine's clock on.
TEST_F(NeighbouringFrameProvider, AStoppedEngineThatCannotTakeTheStepFailsIt)
{
    struct Case {
        const char* name;
        Direction direction;
        std::vector<double> pausedSamples;
        bool reachedEnd;
        bool newFrame;
        std::optional<std::string> reason;
    };
    // A reason is expected only after two agreeing samples; with one, the engine may still be
    // moving. In the forward case at 3.0 the clock has passed the origin, but without a new frame
    // that is only sound, so the step ends as endOfFile.
    const Case cases[] {
        { "backward, settled where it began", Direction::backward, { origin, origin }, false, false, "startOfFile" },
        { "backward, settled after it", Direction::backward, { origin + frame, origin + frame }, false, false,
            "wrongDirection" },
        { "backward, not settled yet", Direction::backward, { origin }, false, false, std::nullopt },
        { "forward, the sound ran on to the end", Direction::forward, { origin + 1, origin + 1 }, true, false,
            "endOfFile" },
        { "forward, a new frame at the end", Direction::forward, { origin + frame, origin + frame }, true, true,
            std::nullopt },
        { "forward, on its way to the end", Direction::forward, { origin + 1 }, true, false, std::nullopt },
    };
    TraceCapture trace;
    std::vector<double> firstFrames;
    provider.onFirstFrameFound = [&](const MediaSessionID&, double position) { firstFrames.push_back(position); };
    std::vector<PlaybackTraceValue> reasons;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        provider.cancel();
        calls.clear();
        firstFrames.clear();
        request(c.direction);
        answer();
        // Published without a position: the new frame alone proves that there was another picture,
        // which keeps the forward step alive at the end.
        if (c.newFrame)
            provider.framePublished(++latest, std::nullopt, FramePublicationUpdate::newFrame);
        for (const double sample : c.pausedSamples)
            provider.positionObserved(sample, true, c.reachedEnd);
        EXPECT_EQ(provider.hasActiveRequest(), !c.reason);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "finished 1 false"), c.reason ? 1 : 0);
        // The origin is passed on as the first frame only when a backward step settled exactly
        // there; the other failures say nothing about where the media begins.
        EXPECT_EQ(firstFrames, c.reason == "startOfFile" ? std::vector { origin } : std::vector<double> {});
        if (c.reason)
            reasons.emplace_back(*c.reason);
    }
    std::vector<PlaybackTraceValue> recorded;
    for (const auto& record : trace.stop({ "frame.discreteFailed" }))
        recorded.push_back(record.payload.at("reason"));
    // Only the failing cases may leave a record. The cases still active are cancelled at the start
    // of the next round, so this also shows that cancelling is not traced as a failure.
    EXPECT_EQ(recorded, reasons);
}

TEST_F(NeighbouringFrameProvider, ACaptureNotAboveTheLatestCandidateIsRefused)
{
    request();
    runToCapture(origin + frame);
    const auto& capture = captures.back();
    // The serial offered is that of the candidate already published, so it cannot be the newly
    // captured picture. The refusal leaves the capture open for the right answer.
    EXPECT_FALSE(provider.frameCaptured(latest, *capture.provenance.positionProvenance(), capture.evidence));
    EXPECT_TRUE(isCapturing());
    auto otherAttempt = *capture.provenance.positionProvenance();
    // Here the serial is high enough and only the attempt differs, so the refusal comes from the
    // attempt ID alone.
    otherAttempt.captureAttemptID = Uuid::random();
    EXPECT_FALSE(provider.frameCaptured(latest + 1, otherAttempt, capture.evidence));
    EXPECT_TRUE(deliverCapture());
}

TEST_F(NeighbouringFrameProvider, ARefusedCaptureOrRevealNeedsTwoNewSamplesBeforeAskingAgain)
{
    const double stop = origin + frame;
    request();
    runToCapture(stop);
    provider.captureRejected(captures.back());
    EXPECT_FALSE(isCapturing());
    // The samples that led to the rejected capture no longer count. The first new one asks for
    // nothing, and only the second, agreeing with it, opens another capture.
    provider.positionObserved(stop, true, false);
    EXPECT_EQ(captures.size(), 1u);
    provider.positionObserved(stop, true, false);
    ASSERT_EQ(captures.size(), 2u);
    // The new attempt has its own ID, so a late answer to the rejected one cannot be mistaken for
    // it.
    EXPECT_NE(captures[0].provenance.captureAttemptID(), captures[1].provenance.captureAttemptID());

    // When the picture cannot be revealed, the accepted capture is given up too, and the step
    // neither waits for a draw nor stays in its capture.
    reveals = false;
    EXPECT_FALSE(deliverCapture());
    EXPECT_FALSE(isCapturing());
    EXPECT_FALSE(provider.stepAwaitingDraw());
}

TEST_F(NeighbouringFrameProvider, ASampleFarFromTheCapturedFrameTakesTheStepBackInFlight)
{
    const double stop = origin + frame;
    struct Case {
        const char* name;
        std::optional<double> position;
        bool paused;
        bool repins;
        bool stillAwaitingDraw;
        bool capturesAgain;
        std::vector<std::string> picture;
    };
    // The limit is a millisecond around the captured position: 2.041 keeps the step waiting for
    // its draw, 2.0415 takes it back. A paused sample asks for a new capture at once, at its own
    // position, while an unpaused one only ends the wait. Where the preview can be pinned again,
    // the hold is not released and taken anew.
    const std::vector<Case> cases {
        { "within a millisecond", stop + 0.001, true, false, true, false, {} },
        { "farther, in the step's direction", stop + 0.0015, true, false, false, true, { "repin", "release", "hold" } },
        { "unpaused", stop, false, false, false, false, { "repin", "release", "hold" } },
        { "farther, over a cached preview", stop + frame, true, true, false, true, { "repin" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        provider.cancel();
        captures.clear();
        request();
        runToCapture(stop);
        ASSERT_TRUE(deliverCapture());
        repins = c.repins;
        // Cleared after the capture was delivered, so the comparison sees only what the single
        // sample below brings about.
        calls.clear();
        provider.positionObserved(c.position, c.paused, false);
        EXPECT_EQ(bool(provider.stepAwaitingDraw()), c.stillAwaitingDraw);
        EXPECT_EQ(calls, c.picture);
        EXPECT_EQ(captures.size(), c.capturesAgain ? 2u : 1u);
        if (c.capturesAgain) {
            EXPECT_TRUE(isCapturing());
            EXPECT_NE(captures[0].provenance.captureAttemptID(), captures[1].provenance.captureAttemptID());
            EXPECT_EQ(captures[1].evidence.settledEnginePosition, c.position);
        }
    }
}

TEST_F(NeighbouringFrameProvider, ThreeCachedStepsReportOnceAndPlayNoAudioAtCommit)
{
    cacheNeighbours();
    TraceCapture trace;
    request();
    // The request drew the first neighbour itself. These two continue from the preview before
    // them, from 2.04 and then 2.08, although the engine has not left 2.0 yet.
    EXPECT_TRUE(provider.extendCachedSequence(Direction::forward));
    EXPECT_TRUE(provider.extendCachedSequence(Direction::forward));
    ASSERT_EQ(previewRequests.size(), 3u);
    EXPECT_EQ(previewRequests[1].origin, origin + frame);
    EXPECT_EQ(previewRequests[2].origin, origin + 2 * frame);
    EXPECT_EQ(provider.catchUp().size(), 2u);
    EXPECT_EQ(provider.pendingStepCount(), 3);
    // The sound of each step is played when its preview appears, the third from 2.08 through 2.12.
    // The commit at the end must not play any of it again.
    ASSERT_EQ(audio->plays.size(), 3u);
    EXPECT_EQ(audio->plays[2].from, origin + 2 * frame);
    EXPECT_EQ(audio->plays[2].through, origin + 3 * frame);

    // The native steps follow, each from where the previous one stopped;
    // their intermediate frames are not kept.
    for (int step = 0; step < 3; ++step) {
        const double from = origin + step * frame;
        ASSERT_EQ(commands->steps.size(), static_cast<std::size_t>(step + 1));
        EXPECT_EQ(commands->steps.back().origin, from);
        runToCapture(from + frame);
        // Only the third capture is accepted for drawing. The first two merely tell where the next
        // native step begins, and showing them would move the picture back behind the preview.
        EXPECT_EQ(deliverCapture(), step == 2);
    }
    provider.mainFrameDrawn(latest);

    EXPECT_EQ(std::count(calls.begin(), calls.end(), "finished 1 true"), 1);
    EXPECT_EQ(calls.back(), "finished 1 true");
    // Three lines from the end, because the settled position is followed by the release and the
    // report to the owner.
    EXPECT_EQ(indexOf("settled " + number(origin + 3 * frame) + " " + std::to_string(latest)), calls.size() - 3);
    EXPECT_EQ(audio->plays.size(), 3u);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "reveal " + std::to_string(latest)), 1);
    const auto records = trace.stop({ "frame.intermediateStepCaptured", "frame.discreteCompleted" });
    // Two intermediate captures and one completion: the three steps asked for end as a single
    // finished request.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].name, "frame.discreteCompleted");
    EXPECT_EQ(records[2].payload.at("pendingCount").asInteger(), 1);
}

// The engine stopped on the cached picture shown: that picture, drawn
// already, is the step's frame, and nothing is captured; stopped elsewhere,
// the engine's own frame is captured.
TEST_F(NeighbouringFrameProvider, ACachedStepLandsOnItsPictureWhenTheEngineStopsThere)
{
    cacheNeighbours();
    provider.onRevealPreview = [this](std::uint64_t serial) {
        log("reveal preview " + std::to_string(serial));
        return true;
    };
    TraceCapture trace;
    request(Direction::backward);
    // The preview drew the last serial, so the counter is kept here to compare with the picture
    // the step finishes on.
    const std::uint64_t preview = latest;
    answer();
    // The engine stops at 1.96, just where the preview lies. No new frame and no draw are
    // reported, and the step still completes during the second sample.
    provider.positionObserved(origin - frame, true, false);
    provider.positionObserved(origin - frame, true, false);
    EXPECT_TRUE(captures.empty());
    EXPECT_FALSE(provider.hasActiveRequest());
    // The preview has to be revealed before its position becomes authoritative, so the two lines
    // are expected directly after one another.
    EXPECT_EQ(indexOf("reveal preview " + std::to_string(preview)), indexOf("settled " + number(origin - frame) + " " + std::to_string(preview)) - 1);
    EXPECT_EQ(calls.back(), "finished 1 true");
    const auto records = trace.stop({ "frame.discreteCompleted" });
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].publicationSerial, preview);
    EXPECT_EQ(records[0].payload.at("landedOnCachedPreview"), PlaybackTraceValue(true));
    EXPECT_EQ(records[0].payload.at("requiresNativeCapture"), PlaybackTraceValue(false));

    calls.clear();
    request(Direction::backward);
    answer();
    // The engine stops at 1.92 while the preview shows 1.96. The preview is then not the frame the
    // engine stands on, so a capture is asked for and the preview is not revealed.
    provider.positionObserved(origin - 2 * frame, true, false);
    provider.positionObserved(origin - 2 * frame, true, false);
    EXPECT_EQ(captures.size(), 1u) << "stopped away from the cached picture";
    EXPECT_EQ(indexOf("reveal preview " + std::to_string(latest)), calls.size());
}

TEST_F(NeighbouringFrameProvider, AStepAbsorbedWhileAwaitingDrawStartsTheNextNativeStepAtOnce)
{
    cacheNeighbours();
    request();
    runToCapture(origin + frame);
    ASSERT_TRUE(deliverCapture());
    const std::uint64_t captured = latest;
    // The captured step no longer needs the engine, which already stands at 2.04. The next native
    // step can leave from there at once, so the new step becomes the active one and is not left in
    // the catch-up list.
    EXPECT_TRUE(provider.extendCachedSequence(Direction::backward));
    EXPECT_EQ(previewRequests.back().origin, origin + frame);
    // The neighbour is asked for relative to the captured picture that is still waiting for its
    // draw, not to the original anchor.
    EXPECT_EQ(previewRequests.back().heldSerial, captured);
    ASSERT_EQ(commands->steps.size(), 2u);
    EXPECT_EQ(commands->steps.back().origin, origin + frame);
    EXPECT_EQ(commands->steps.back().direction, Direction::backward);
    EXPECT_TRUE(provider.catchUp().empty());
    EXPECT_TRUE(provider.stepInFlight());
}

TEST_F(NeighbouringFrameProvider, WithoutACachedFirstNeighbourNothingIsAbsorbed)
{
    struct Case {
        const char* name;
        bool cache;
        std::optional<std::uint64_t> anchorSerial;
    };
    // The case without previews has to come first: once installed, the preview callback stays for
    // the rest of the test. In the second case the missing serial alone keeps the provider from
    // asking for a preview.
    const Case cases[] {
        { "no neighbour preview", false, anchorSerial },
        { "an anchor without a publication", true, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        provider.cancel();
        audio->plays.clear();
        if (c.cache)
            cacheNeighbours();
        request(Direction::forward, 1, c.anchorSerial);
        EXPECT_FALSE(provider.extendCachedSequence(Direction::forward));
        EXPECT_TRUE(audio->plays.empty());
        EXPECT_TRUE(previewRequests.empty());
    }
}

// A failure takes the cached picture off the screen; whatever supersedes
// the steps (a seek, a navigation) leaves it there for the pause it settles.
TEST_F(NeighbouringFrameProvider, EndingInTheMiddleOfASequenceDropsOwedStepsAndKeepsThePreviewOnlyWhenSuperseded)
{
    struct Case {
        const char* name;
        std::function<void()> end;
        std::vector<std::string> calls;
    };
    // A failure releases the hold and reports to the owner. A cancellation keeps the preview
    // before releasing, so there is no moment at which the older picture could return, and it
    // reports nothing.
    const Case cases[] {
        { "failure", [this] { commands->answer(std::nullopt); }, { "release", "finished 1 false" } },
        { "cancellation", [this] { provider.cancel(); }, { "keep", "release" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        provider.cancel();
        cacheNeighbours();
        request();
        EXPECT_TRUE(provider.extendCachedSequence(Direction::forward));
        // Clears what the setup of this round logged, so only the lines and audio stops caused by
        // the ending are compared.
        calls.clear();
        audio->stops = 0;
        c.end();
        EXPECT_TRUE(provider.catchUp().empty());
        EXPECT_FALSE(provider.preview());
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(audio->stops, 1);
    }
}

TEST_F(NeighbouringFrameProvider, PendingStepsCountTheActiveStepAndTheOwedOnes)
{
    EXPECT_EQ(provider.pendingStepCount(), 0);
    EXPECT_EQ(provider.traceMode(), "idle");
    cacheNeighbours();
    request();
    EXPECT_EQ(provider.pendingStepCount(), 1);
    EXPECT_EQ(provider.traceResumeSource(), "discreteInFlight");
    // The absorbed step is owed behind the active one, so the count becomes 2 although only one
    // request was made.
    provider.extendCachedSequence(Direction::forward);
    EXPECT_EQ(provider.pendingStepCount(), 2);
    provider.cancel();
    EXPECT_EQ(provider.pendingStepCount(), 0);
}

TEST_F(NeighbouringFrameProvider, CancellingWhileIdleOnlyAdvancesTheGeneration)
{
    TraceCapture trace;
    provider.cancel();
    // The generation goes from 0 to 1 even with nothing to cancel, while the owner, the
    // presentation and the trace see nothing of it.
    EXPECT_EQ(commands->invalidations, std::vector<std::uint64_t> { 1 });
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(trace.stop().empty());
}

} // namespace
} // namespace orvan
