/*
 * Drives PositionOperations with fakes in place of the host, view, command worker and clock, so
 * that a test decides when a step happens. A video seek sends a command, gets evidence back,
 * accepts a published frame that matches it, sees that frame drawn and, when paused, samples the
 * engine until it stands still. Audio skips the frame steps and playback skips the samples. The
 * helpers have to run in that order, because they read the identity and evidence they hand back
 * from the running seek. Outcomes are read from the fakes' call lists, the seek's progress and the
 * trace.
 */
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/Position/PositionOperations.hpp"

#include "FakeMainViewPresentation.hpp"
#include "FakePlaybackCommanding.hpp"
#include "FakePositionOperationHost.hpp"
#include "ManualScheduler.hpp"
#include "Policy/AppPolicy.hpp"
#include "TraceCapture.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvan {
namespace {

using Calls = std::vector<std::string>;
using Mode = PlaybackTransportMode;
using test::FakeMainViewPresentation;
using test::FakePlaybackCommanding;
using test::FakePositionOperationHost;

// Wires one PositionOperations to fakes that the tests share and inspect. A test that needs
// playback, tracking or audio changes the host's state before it seeks, since the operations look
// at that state when they decide how to send and settle.
class PositionSeeks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A video of 120 with the position at 10: targets used below lie away from 10, and 120 is
        // the upper limit unless a test changes it.
        host->core->editState().url = "/clip.mp4";
        host->core->editState().mediaKind = MediaKind::video;
        host->core->editState().duration = 120;
        host->core->editState().position = 10;
    }

    // Changes the media kind and nothing else. The seek then asks the view for no frame and
    // settles on the command's answer and the engine samples.
    void loadAudioOnly() { host->core->editState().mediaKind = MediaKind::audio; }

    // Evidence as a decoder would give it after landing exactly on the target, which is why the
    // target is passed in twice.
    MPVDecoderFrameEvidence evidence(double target, bool accurate = true) const
    {
        // The ticket takes the domain's revision at the moment of the call. Evidence built before
        // domain->invalidate() is therefore stale afterwards, while evidence built later would be
        // current.
        return { MPVDecoderTicket(domain, domain->observationRevision()), 7,
            MPVDecoderFrameEvidence::Seek { target, accurate }, true, target };
    }
    // The command worker's answer, delivered as the main loop delivers it.
    void finishCommand(std::size_t index, MPVSeekResult result)
    {
        commands->complete(index, std::move(result));
        // Runs what the completion left on the Qt event loop. Without it the caller's next
        // assertion would still see the seek waiting for its answer.
        QCoreApplication::processEvents();
    }
    // Answers with the target and accuracy that the recorded seek carried, so the evidence fits
    // the command. The index counts from the last clear of the recorded seeks, and at() throws
    // when there is no such seek.
    void settleCommand(std::size_t index = 0)
    {
        const auto& seek = commands->seeks.at(index);
        finishCommand(index, MPVSeekResult::settled(evidence(seek.target, seek.accurate)));
    }
    // Copies the token and target of the running seek, so a seek must be active when this is
    // called. A seek that is not accurate needs the keyframe stage passed in, because the default
    // is exact.
    PositionPublicationProvenance provenance(PositionPublicationStage stage = PositionPublicationStage::exact) const
    {
        const auto& session = operations.activeSeek()->session;
        return { session.token, session.target, stage };
    }
    // The engine's frame for the seek's command is published and drawn.
    void publishAndDraw(std::uint64_t serial)
    {
        view->publish(serial);
        // The frame is reported as published before it is drawn, so the seek has to wait for
        // frameDrawn. The provenance and evidence arguments are read here, while the seek still
        // awaits its publication.
        operations.framePublished(serial, provenance(), currentEvidence());
        view->draw(serial);
        operations.frameDrawn(serial);
    }
    // The evidence the seek stored from its command's answer. It exists in the
    // AwaitingExactPublication state, so settleCommand comes first.
    MPVDecoderFrameEvidence currentEvidence() const
    {
        return operations.activeSeek()->session.progress.as<PositionSeekProgress::AwaitingExactPublication>()->evidence;
    }
    // Two samples by default, because a paused seek needs two that agree before it takes the
    // engine as standing still; one alone leaves it active.
    void pausedSamples(double position, int count = 2)
    {
        for (int i = 0; i < count; ++i) {
            operations.observeEnginePosition(position, true);
        }
    }

    // The domain is created with a callback that does nothing, as no engine handle is involved.
    // The tests use the domain for its observation revision.
    std::shared_ptr<MPVDecoderExecutionDomain> domain = MPVDecoderExecutionDomain::create([](mpv_handle*) {});
    std::shared_ptr<FakePositionOperationHost> host = std::make_shared<FakePositionOperationHost>();
    std::shared_ptr<FakeMainViewPresentation> view = std::make_shared<FakeMainViewPresentation>();
    std::shared_ptr<FakePlaybackCommanding> commands = std::make_shared<FakePlaybackCommanding>();
    // Starts at 1 for each test and rises with every request, so expected numbers such as the 3 in
    // the reset test depend on how many requests went before.
    std::uint64_t nextRequestID = 1;
    test::ManualScheduler scheduler;
    // Declared last because members are initialised in order of declaration: the host, view,
    // commands and scheduler passed in here must exist already, and they are destroyed after it.
    PositionOperations operations { host, host->core, host->stablePause, host->mediaLoad, view, commands, [this] { return std::optional(nextRequestID++); },
        scheduler };
};

// Checks the range rule on the command sent and on the logical position together, since a clamp
// applied to one alone would let them drift apart.
TEST_F(PositionSeeks, TargetsAreClampedToTheMedia)
{
    struct Case {
        double target;
        double duration;
        double sought;
    };
    // -3 rises to 0 and 500 falls to the duration of 120. With a duration of 0 there is no upper
    // limit, so 500 stays 500, and 2.5 passes through untouched.
    const Case cases[] {
        { -3, 120, 0 },
        { 500, 120, 120 },
        { 500, 0, 500 },
        { 2.5, 120, 2.5 },
    };
    for (const auto& c : cases) {
        host->core->editState().duration = c.duration;
        // Cleared so that index 0 is this row's seek. The previous row's seek is still running and
        // is replaced by the new one.
        commands->seeks.clear();
        operations.seek(c.target, true);
        ASSERT_EQ(commands->seeks.size(), 1u) << c.target;
        EXPECT_EQ(commands->seeks[0].target, c.sought) << c.target;
        EXPECT_EQ(operations.logicalPosition(), c.sought) << c.target;
    }
    // A target that is no time goes nowhere: the running seek goes on.
    for (const double target : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() }) {
        commands->seeks.clear();
        operations.seek(target, true);
        EXPECT_TRUE(commands->seeks.empty()) << target;
        // 2.5 is the seek left running by the last table row, so moving or adding rows changes
        // what has to be expected here.
        EXPECT_EQ(operations.logicalPosition(), 2.5) << target;
    }
}

// Covers when a seek goes to the engine at once and when it waits for the transport to become
// paused first. Movement driven by the app, or a handoff in progress, makes the seek ask for a
// paused transport and hold its command back.
TEST_F(PositionSeeks, ASeekIsSentAsTheTransportAllows)
{
    // A move from the engine's clock to paused that has not finished. It serves twice: as the
    // transport of the last row and, further down, as the transport whose token the pause
    // correction carries.
    const auto handoff = PlaybackHandoff(TransportOperationToken(host->mediaSessionID, TransportGeneration(3)),
        Mode::primaryClock(1), Mode::paused(), { .position = 10 }, PlaybackHandoffPhase::relinquishingSource);
    struct Case {
        const char* name;
        PlaybackTransportState transport;
        UserFacingPlaybackState userFacing;
        bool requestsPausedTransport;
        std::optional<bool> sentPausing; // none: not sent
    };
    const Case cases[] {
        { "stable paused", PlaybackTransportState::stable(Mode::paused()), UserFacingPlaybackState::paused, false,
            true },
        // The engine stops for the seek, whose frame must come from a paused
        // decoder; playback resumes from the prepared position.
        { "engine-driven playback", PlaybackTransportState::stable(Mode::primaryClock(1)),
            UserFacingPlaybackState::playing, false, true },
        { "engine-driven, paused for the user", PlaybackTransportState::stable(Mode::primaryClock(1)),
            UserFacingPlaybackState::paused, false, true },
        { "app-driven movement", PlaybackTransportState::stable(Mode::logicalClock(-1)),
            UserFacingPlaybackState::tracking, true, std::nullopt },
        { "a handoff in flight", PlaybackTransportState::transitioning(handoff), UserFacingPlaybackState::paused, true,
            std::nullopt },
    };
    for (const auto& c : cases) {
        host->transport = c.transport;
        host->core->selectUserFacingState(c.userFacing);
        // Both lists are emptied before the seek, so a requestPausedTransport or a command found
        // afterwards belongs to this row.
        host->calls.clear();
        commands->seeks.clear();
        operations.seek(4, true);
        const bool requested = std::find(host->calls.begin(), host->calls.end(), "requestPausedTransport")
            != host->calls.end();
        EXPECT_EQ(requested, c.requestsPausedTransport) << c.name;
        ASSERT_EQ(commands->seeks.size(), c.sentPausing ? 1u : 0u) << c.name;
        if (c.sentPausing) {
            EXPECT_EQ(commands->seeks[0].pauseEngine, *c.sentPausing) << c.name;
            EXPECT_TRUE(operations.activeSeek()->session.progress.is<PositionSeekProgress::AwaitingCommandWorker>());
        }
    }

    // The transport settles paused: the waiting seek goes out.
    host->transport = PlaybackTransportState::stable(Mode::paused());
    // The waiting seek is the one from the last row, whose handoff kept it from being sent. The
    // recorded seeks are still empty from that row, so a size of 1 proves that this call sent it.
    operations.sendPendingWorkIfPossible();
    ASSERT_EQ(commands->seeks.size(), 1u);

    // A pause correction goes out even while a handoff is in flight.
    host->transport = PlaybackTransportState::transitioning(handoff);
    // Names the pause by the handoff's own token and the number 4. The host is given the same
    // identity as its current correction before the correction starts.
    const PauseOperationIdentity pause { handoff.token(), 4 };
    host->currentCorrection = pause;
    commands->seeks.clear();
    operations.correctPause(pause, 12.5, std::nullopt);
    ASSERT_EQ(commands->seeks.size(), 1u);
    EXPECT_TRUE(commands->seeks[0].pauseEngine);
    EXPECT_EQ(commands->seeks[0].target, 12.5);
    // A correction does not count as a logical position, unlike a seek, which reports its target
    // as soon as it is accepted.
    EXPECT_EQ(operations.logicalPosition(), std::nullopt);
}

// Walks the whole paused path and checks that neither the drawn frame nor the still engine is
// enough by itself.
TEST_F(PositionSeeks, APausedVideoSeekSettlesOnItsDrawnFrameAndAStillEngine)
{
    test::TraceCapture trace;
    // Leaves a settlement pending before the seek, which the trace record at the end reports as
    // superseded.
    host->beginAnchorSettlement(2.5);
    operations.seek(2.5, true);
    // The hold on the picture belongs to the seek's token from the moment of the request, before
    // the command has been answered.
    EXPECT_EQ(view->owner, FramePresentationHoldOwner::positionOperation(operations.activeSeek()->session.token));
    settleCommand();
    ASSERT_EQ(view->requested.size(), 1u);
    EXPECT_EQ(view->requested[0].stage, PositionPublicationStage::exact);

    // Drops the calls made while seeking, so that the list compared below holds the settlement and
    // its order alone.
    host->calls.clear();
    publishAndDraw(21);
    EXPECT_TRUE(operations.hasActiveSeek()) << "the engine has not been seen standing still";
    // The samples agree with each other at 2.48, which is 0.02 short of the target. The seek still
    // settles, and what it reports is the target of 2.5.
    pausedSamples(2.48);
    EXPECT_FALSE(operations.hasActiveSeek());
    // The anchor is established with the serial of the drawn frame, 21, before the scrub is
    // completed and the settlement is reported.
    EXPECT_EQ(host->calls,
        (Calls { "establishAnchor 2.5 #21", "completePausedScrub 2.5", "settled 2.5" }));
    EXPECT_EQ(view->owner, std::nullopt);

    const auto records = trace.stop({ "seek.requested" });
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].requestedPosition, 2.5);
    EXPECT_EQ(records[0].payload,
        (PlaybackTracePayload { { "accurate", true }, { "source", "playback-controller" },
            { "supersedesPendingSettlement", true } }));
}

// During playback a seek that is not accurate accepts a keyframe publication and needs no paused
// samples, so the accepted frame is the last thing it waits for.
TEST_F(PositionSeeks, AFrameAlreadyDrawnWhenAcceptedNeedsNoFurtherDraw)
{
    host->core->selectUserFacingState(UserFacingPlaybackState::playing);
    host->transport = PlaybackTransportState::stable(Mode::primaryClock(1));
    operations.seek(30, false);
    settleCommand();
    view->publish(4);
    // The draw comes before framePublished here, the reverse of publishAndDraw. No frameDrawn
    // follows, so the operations must notice at acceptance that serial 4 is already on screen.
    view->draw(4);
    operations.framePublished(4, provenance(PositionPublicationStage::keyframe), currentEvidence());
    EXPECT_FALSE(operations.hasActiveSeek());
    EXPECT_EQ(host->calls.back(), "settled 30");
    EXPECT_NE(std::find(host->calls.begin(), host->calls.end(), "resumePlaying 30"), host->calls.end());
}

// A publication must match the running seek in stage, target and evidence. Each row breaks one of
// the three and leaves the others right.
TEST_F(PositionSeeks, OnlyThePublicationOfTheSeeksOwnCommandIsAccepted)
{
    operations.seek(2.5, true);
    settleCommand();
    const auto own = provenance();
    auto otherTarget = own;
    // The next double above 2.5, with 3.0 giving just the direction. Targets are compared exactly,
    // so even this smallest step makes it another seek's frame.
    otherTarget.target = std::nextafter(2.5, 3.0);
    auto staleEvidence = currentEvidence();
    // The ticket is one revision away from the one in the command's answer, while the target and
    // the rest of the evidence stay the same.
    staleEvidence.ticket = MPVDecoderTicket(domain, domain->observationRevision() + 1);
    struct Case {
        const char* name;
        PositionPublicationProvenance provenance;
        MPVDecoderFrameEvidence evidence;
    };
    const Case cases[] {
        { "keyframe stage for an exact seek", provenance(PositionPublicationStage::keyframe), currentEvidence() },
        { "a target one bit away", otherTarget, currentEvidence() },
        { "another command's evidence", own, staleEvidence },
    };
    for (const auto& c : cases) {
        view->calls.clear();
        operations.framePublished(9, c.provenance, c.evidence);
        // A mismatch discards the offered frame and leaves the seek waiting, which is also what
        // lets the next row run on the same seek.
        EXPECT_EQ(view->calls, (Calls { "discard 9" })) << c.name;
        EXPECT_TRUE(operations.activeSeek()->session.progress.is<PositionSeekProgress::AwaitingExactPublication>());
    }
    // Not accepted by the pipeline: left alone, still waiting.
    view->acceptsPublications = false;
    view->calls.clear();
    operations.framePublished(9, own, currentEvidence());
    // No discard either: a matching frame that the view refuses is handled differently from a
    // frame that does not match.
    EXPECT_TRUE(view->calls.empty());
    EXPECT_TRUE(operations.activeSeek()->session.progress.is<PositionSeekProgress::AwaitingExactPublication>());
}

// Command indices run through the whole test, as the recorded seeks are not cleared: 0 for 2.5, 1
// for 3.5, 2 for 4.5 and 3 for 5.5.
TEST_F(PositionSeeks, AFailedOrStaleCommandLeavesTheSeekFailedAndASupersededResultIsDropped)
{
    operations.seek(2.5, true);
    finishCommand(0, MPVSeekResult::failed());
    // A failed seek remains the active seek in the Failed state; it is not removed, and a later
    // seek can replace it.
    EXPECT_TRUE(operations.activeSeek()->session.progress.is<PositionSeekProgress::Failed>());

    operations.seek(3.5, true);
    // Built before the invalidation, so its ticket names the old revision. The command reports
    // success, yet the seek fails because the evidence no longer holds.
    const auto stale = evidence(3.5);
    domain->invalidate();
    finishCommand(1, MPVSeekResult::settled(stale));
    EXPECT_TRUE(operations.activeSeek()->session.progress.is<PositionSeekProgress::Failed>());

    operations.seek(4.5, true);
    // Started after the 4.5 seek so that the one record counted is 5.5 replacing 4.5, without
    // whatever came before.
    test::TraceCapture trace;
    operations.seek(5.5, true);
    EXPECT_EQ(test::names(trace.stop({ "anchor.positionOperationSuperseded" })).size(), 1u);
    settleCommand(2); // the first of the two: an old token
    EXPECT_TRUE(operations.activeSeek()->session.progress.is<PositionSeekProgress::AwaitingCommandWorker>());
    EXPECT_TRUE(view->requested.empty());
    settleCommand(3);
    EXPECT_TRUE(operations.activeSeek()->session.progress.is<PositionSeekProgress::AwaitingExactPublication>());
}

// With no frame to wait for, a paused seek rests on the engine samples alone, and a playing one is
// finished by the command's answer.
TEST_F(PositionSeeks, AudioOnlySettlesPausedOnTwoAgreeingSamplesAndPlayingAtOnce)
{
    loadAudioOnly();
    operations.seek(2.5, true);
    settleCommand();
    EXPECT_TRUE(view->requested.empty());
    // The count before sampling. The samples that follow must not raise it, even though they are
    // what the seek is waiting for.
    const int changes = host->stateChanges;
    operations.observeEnginePosition(2.5, true);
    operations.observeEnginePosition(std::nullopt, true); // no position: no candidate
    // The missing position in between breaks the pair, so this 2.5 starts again as a first sample
    // although an equal one came earlier.
    operations.observeEnginePosition(2.5, true);
    EXPECT_TRUE(operations.hasActiveSeek());
    EXPECT_EQ(host->stateChanges, changes) << "engine samples never notify";
    // The second sample in a row. It differs by 0.0000000001, which counts as agreeing, and the
    // settlement reports the target of 2.5 and not the sample.
    operations.observeEnginePosition(2.5000000001, true);
    EXPECT_FALSE(operations.hasActiveSeek());
    EXPECT_EQ(host->calls.back(), "settled 2.5");

    host->core->selectUserFacingState(UserFacingPlaybackState::playing);
    host->transport = PlaybackTransportState::stable(Mode::primaryClock(1));
    operations.seek(8, true);
    settleCommand(1);
    // No sample was given after the second command's answer, so playback needed none to settle.
    EXPECT_FALSE(operations.hasActiveSeek());
    EXPECT_EQ(host->calls.back(), "settled 8");
}

// A reset has to reach the command worker even when no seek is active, so the first one here
// already leaves an invalidation behind.
TEST_F(PositionSeeks, AResetAbandonsCommandsEvenWithNothingRunning)
{
    operations.reset();
    ASSERT_EQ(commands->invalidations.size(), 1u);
    operations.seek(2.5, true);
    settleCommand();
    view->calls.clear();
    operations.reset();
    EXPECT_FALSE(operations.hasActiveSeek());
    EXPECT_EQ(view->calls, (Calls { "discardAll #2", "release" }));
    // The requests are numbered in turn: the first reset takes 1, the seek takes 2 and this reset
    // takes 3. The view is told to discard what belongs to number 2.
    EXPECT_EQ(commands->invalidations.back(), 3u);
}

// A rejected keyframe capture leads to a new, accurate seek to the same target, but after a delay
// and only if the rejected capture belongs to the running seek.
TEST_F(PositionSeeks, ARejectedCaptureStartsTheSeekAgainExactly)
{
    operations.seek(2.5, false);
    settleCommand();
    // The token identifies one run of the seek, so comparing it later tells a restart from a seek
    // that merely went on.
    const auto token = operations.activeSeek()->session.token;
    auto otherRevision = currentEvidence();
    otherRevision.ticket = MPVDecoderTicket(domain, domain->observationRevision() + 5);
    operations.captureRejected({ CausalFramePublicationProvenance::position(provenance(PositionPublicationStage::keyframe)),
        otherRevision });
    EXPECT_EQ(operations.activeSeek()->session.token, token) << "another revision's capture is ignored";

    operations.captureRejected({ CausalFramePublicationProvenance::position(provenance(PositionPublicationStage::keyframe)),
        currentEvidence() });
    // Not at once: what made the capture wrong may well make the next one wrong.
    const auto seeks = commands->seeks.size();
    // Stops 0.01 short of the delay, where nothing may have happened yet. The next advance covers
    // the rest and must trigger the retry.
    scheduler.advance(AppPolicy::Playback::KeyboardNavigation::positionFailureRetryDelay() - 0.01);
    EXPECT_EQ(operations.activeSeek()->session.token, token);
    EXPECT_EQ(commands->seeks.size(), seeks);
    scheduler.advance(0.01);
    EXPECT_NE(operations.activeSeek()->session.token, token);
    EXPECT_TRUE(operations.activeSeek()->session.accurate);
    EXPECT_EQ(commands->seeks.back().target, 2.5);
    EXPECT_TRUE(commands->seeks.back().accurate);
}

// Corrections share the command, publication and sampling steps with a seek but end differently:
// the host hears correctionSettled and the hold on the picture is not released.
TEST_F(PositionSeeks, APauseCorrectionSettlesAtItsPolicyPositionAndKeepsTheHold)
{
    const PauseOperationIdentity pause { TransportOperationToken(host->mediaSessionID, TransportGeneration(2)), 5 };
    host->currentCorrection = pause;
    operations.correctPause(pause, 12.5, std::nullopt);
    settleCommand();
    host->calls.clear();
    publishAndDraw(30);
    pausedSamples(12.5);
    // The whole list is compared, so a correction that also reported an ordinary settlement or
    // established an anchor of its own would fail here.
    EXPECT_EQ(host->calls, (Calls { "correctionSettled 12.5 #30" }));
    EXPECT_FALSE(operations.hasActiveSeek());
    EXPECT_TRUE(view->owner.has_value()) << "the stable pause takes the held frame over";

    // Prepared evidence of the engine's own exact seek completes without a command.
    operations.correctPause(pause, 12.5, evidence(12.5));
    // Still the one command from the first correction: the prepared evidence takes the place of a
    // worker's answer and puts the operation straight into waiting for its frame.
    EXPECT_EQ(commands->seeks.size(), 1u);
    EXPECT_TRUE(operations.activeSeek()->session.progress.is<PositionSeekProgress::AwaitingExactPublication>());
    // Evidence of another target is rejected.
    test::TraceCapture trace;
    // The evidence says 12.0 where the correction wants 12.5. The failed correction stays active,
    // which gives the cancellations below something to act on.
    operations.correctPause(pause, 12.5, evidence(12.0));
    EXPECT_TRUE(operations.activeSeek()->session.progress.is<PositionSeekProgress::Failed>());
    EXPECT_EQ(test::names(trace.stop({ "pause.correctionFailed" })).size(), 1u);

    // Another anchor generation is another pause: the correction stays.
    operations.cancelPauseCorrection({ pause.transport, 6 });
    EXPECT_TRUE(operations.hasActiveSeek());
    operations.cancelPauseCorrection(pause);
    EXPECT_FALSE(operations.hasActiveSeek());
}

// The pause state may change while a seek is under way, and the way the seek will settle has to
// change with it, in both directions.
TEST_F(PositionSeeks, ARunningSeekFollowsThePauseOfTheUser)
{
    host->core->selectUserFacingState(UserFacingPlaybackState::tracking);
    host->core->editState().trackingRate = 4;
    host->transport = PlaybackTransportState::stable(Mode::primaryClock(4));
    operations.seek(30, true);
    host->calls.clear();
    host->core->selectUserFacingState(UserFacingPlaybackState::paused);
    // Clears the hold taken when the seek began, so the owner checked below must have been set
    // again by the change to paused.
    view->owner.reset();
    operations.userFacingStateDidChange();
    EXPECT_EQ(host->calls, (Calls { "beginAnchor 30", "pauseEngine" }));
    EXPECT_TRUE(operations.activeSeek()->pausedEngineSettlement.isPending());
    EXPECT_EQ(view->owner, FramePresentationHoldOwner::positionOperation(operations.activeSeek()->session.token));

    host->calls.clear();
    host->core->selectUserFacingState(UserFacingPlaybackState::tracking);
    operations.userFacingStateDidChange();
    // Going back to tracking withdraws the anchor begun for the pause. The engine samples are no
    // longer needed, and the seek below settles on its drawn frame.
    EXPECT_EQ(host->calls, (Calls { "cancelAnchor 30" }));
    settleCommand();
    publishAndDraw(8);
    EXPECT_EQ(host->calls.back(), "settled 30");
    // The rate of 4 set at the start is carried through the pause and back into the resumed
    // tracking.
    EXPECT_NE(std::find(host->calls.begin(), host->calls.end(), "resumeTracking 30 x4"), host->calls.end());
}

// The first call finds no position work and leaves no record. The second ends the running seek, so
// the single record names play and not pause.
TEST_F(PositionSeeks, ATransportRequestSupersedesPositionWork)
{
    test::TraceCapture trace;
    operations.supersedeForTransport("pause");
    operations.seek(2.5, true);
    operations.supersedeForTransport("play");
    EXPECT_FALSE(operations.hasActiveSeek());
    const auto records = trace.stop({ "anchor.positionWorkSupersededByTransport" });
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].payload, (PlaybackTracePayload { { "operation", "play" } }));
}

} // namespace
} // namespace orvan
