// Interactive scrubs driven through fakes of the playback, the main view
// and the command worker, on a manual scheduler.
#include "InteractiveScrubFixture.hpp"

namespace orvan {
namespace {

using namespace test::scrubs;

// A scrub has no token before its first target. Until then its identity is made from the media
// session and the lifecycle identity, and its final target falls back to the position of the frame
// on screen, here 10 from serial 1.
TEST_F(InteractiveScrubs, ABegunScrubSendsNothingAndStandsOnTheFrameOnScreen)
{
    operations.seek(50, true);
    // Forgets what the seek to 50 invalidated by itself, so that the count below covers just the
    // start of the scrub.
    commands->invalidations.clear();
    operations.beginInteractiveSession(paused);

    EXPECT_FALSE(operations.hasActiveSeek());
    EXPECT_TRUE(called("cancelFrameStepping"));
    EXPECT_EQ(commands->seeks.size(), 1u) << "only the superseded seek";
    EXPECT_EQ(commands->invalidations.size(), 2u) << "the cancelled seek's and the scrub's own";
    const auto session = *operations.interactiveSession();
    EXPECT_FALSE(session.token);
    EXPECT_EQ(session.finalTarget(), 10);
    EXPECT_EQ(session.publication, (Progress { Progress::DisplayedOrigin { 10, 1 } }));
    EXPECT_EQ(operations.identity(),
        PositionOperationIdentity::interactive(host->mediaSessionID, session.lifecycleIdentity));
}

// The targets run from 10.5 to 20 in steps of 0.5, and a reply is served at every third one, six
// times in the loop. Targets that arrive in between replace the pending one, so the engine sees
// fewer seeks than there were targets, yet the last target is reached exactly.
TEST_F(InteractiveScrubs, TwentyQuickTargetsKeepOneRequestInFlightAndSettleAtTheLast)
{
    operations.beginInteractiveSession(paused);
    for (int i = 1; i <= 20; ++i) {
        operations.replaceInteractiveTarget(10 + i * 0.5, false, std::nullopt);
        ASSERT_LE(outstandingCommands(), 1u) << "target " << i;
        if (i % 3 == 0) {
            serveOnce();
            ASSERT_LE(outstandingCommands(), 1u) << "target " << i;
        }
    }
    // With no further input the remaining rounds run out: the newest target is sent, shown by a
    // keyframe and then refined.
    serveAll();
    EXPECT_LT(commands->seeks.size(), 20u) << "intermediate targets are coalesced";
    const std::uint64_t last = lastSerial;
    EXPECT_EQ(publication(), Progress::Value(Progress::Settled { 20, last }));
    EXPECT_FALSE(scrub().seekUpdates.inFlightRequestID);
    EXPECT_EQ(commands->seeks.back().target, 20);
    EXPECT_TRUE(commands->seeks.back().accurate) << "refined to the exact frame";

    // A drawn exact frame settles the publication, but the host hears of it after the engine has
    // reported the position twice while paused. That step clears the token and the hold, while the
    // operation stays, because its input has not ended.
    pausedSamples(20);
    EXPECT_TRUE(called("establishAnchor 20 #" + std::to_string(last)));
    EXPECT_TRUE(called("settled 20"));
    EXPECT_TRUE(called("completePausedScrub 20"));
    ASSERT_TRUE(operations.hasInteractiveOperation()) << "the input is still active";
    EXPECT_EQ(publication(), Progress::Value(Progress::Settled { 20, last }));
    EXPECT_FALSE(scrub().session.token);
    EXPECT_FALSE(view->owner) << "the scrub's hold is released";
}

// The scrub starts at 10, so a first target of 10 asks for what is already on screen. Without the
// flag no target is recorded and the publication stays at its origin; with it the same target
// costs one seek.
TEST_F(InteractiveScrubs, AFirstTargetAtTheOriginIsIgnoredUnlessAskedEvenIfDisplayed)
{
    for (const bool evenIfDisplayed : { false, true }) {
        // Clearing the list agrees with answered, which is still 0 because no command is answered
        // in this test.
        commands->seeks.clear();
        operations.beginInteractiveSession(paused);
        operations.replaceInteractiveTarget(10, evenIfDisplayed, std::nullopt);
        EXPECT_EQ(commands->seeks.size(), evenIfDisplayed ? 1u : 0u) << evenIfDisplayed;
        EXPECT_EQ(scrub().session.latestTarget.has_value(), evenIfDisplayed);
        EXPECT_EQ(scrub().session.publication.is<Progress::DisplayedOrigin>(), !evenIfDisplayed);
    }
}

// Each request has its own token, and the view's hold must name the token of the current one. When
// a newer target takes over, the hold is handed on and the frames of the former token are
// discarded, so the picture stays held across the change.
TEST_F(InteractiveScrubs, TheHoldPassesFromRequestToRequestAndIsTakenAnewWhenTheTransferFails)
{
    operations.beginInteractiveSession(paused);
    operations.replaceInteractiveTarget(12, false, std::nullopt);
    const auto first = *scrub().session.token;
    EXPECT_TRUE(called("takePresentation"));
    EXPECT_EQ(view->owner, FramePresentationHoldOwner::scrubbing(first));

    answer(false); // nothing pending: refined exactly under the same request
    operations.replaceInteractiveTarget(14, false, std::nullopt);
    answer(false); // the newer target goes out
    const auto second = *scrub().session.token;
    EXPECT_NE(second, first);
    EXPECT_EQ(view->owner, FramePresentationHoldOwner::scrubbing(second)) << "transferred";
    EXPECT_TRUE(viewCalled("discardAll #" + std::to_string(first.generation().rawValue())));

    // From here the view refuses to hand a hold on. The scrub must then take a new hold for the
    // third token, or the view would be left with an owner whose request is gone.
    view->transfersHolds = false;
    operations.replaceInteractiveTarget(16, false, std::nullopt);
    answer(false);
    answer(false);
    const auto third = *scrub().session.token;
    EXPECT_EQ(view->owner, FramePresentationHoldOwner::scrubbing(third)) << "held for the new request";
    EXPECT_TRUE(viewCalled("discardAll #" + std::to_string(second.generation().rawValue())));
    // A frame kept for the former request must not carry over into the ordering of the new one.
    EXPECT_FALSE(scrub().session.ordering->retainedCandidate());
}

// A published frame is taken when its token, its target and its decoder revision agree with the
// prepared request. Each case alters one of the three and leaves the others as they were, so the
// discard can be traced to that one.
TEST_F(InteractiveScrubs, PublicationsOfAnotherRequestOrDecoderRevisionAreDiscarded)
{
    operations.beginInteractiveSession(paused);
    operations.replaceInteractiveTarget(12, false, std::nullopt);
    answer();
    const auto requested = view->requested.back();
    // Taken after answer(), as the evidence is prepared by the settled seek.
    const auto prepared = scrub().prepared->evidence;
    auto otherRevision = prepared;
    otherRevision.ticket = MPVDecoderTicket(domain, prepared.ticket.revision() + 1);
    auto olderToken = requested;
    olderToken.token = PositionOperationToken(host->mediaSessionID, PositionOperationGeneration(1));
    auto otherTarget = requested;
    otherTarget.target = 13;
    struct Case {
        const char* name;
        PositionPublicationProvenance provenance;
        MPVDecoderFrameEvidence evidence;
    };
    const Case cases[] {
        { "older revision", requested, otherRevision },
        { "older token", olderToken, prepared },
        { "other target", otherTarget, prepared },
    };
    // The first case uses serial 41, well clear of serial 1, which is on screen.
    std::uint64_t serial = 40;
    for (const auto& c : cases) {
        view->calls.clear();
        operations.framePublished(++serial, c.provenance, c.evidence);
        EXPECT_EQ(view->calls, std::vector<std::string> { "discard " + std::to_string(serial) }) << c.name;
        // The request goes on waiting, so its own keyframe can still arrive after a foreign one
        // was turned away.
        EXPECT_TRUE(scrub().session.publication.is<Progress::AwaitingKeyframe>()) << c.name;
    }
}

// The exact frame is drawn in each case, so the engine samples alone decide. One sample of 12 is
// too few, and two samples without a finite position count for nothing, however alike they are; 12
// twice settles the scrub.
TEST_F(InteractiveScrubs, SettlementWaitsForAFiniteStableEnginePosition)
{
    struct Case {
        const char* name;
        std::vector<std::optional<double>> samples;
        bool settles;
    };
    const Case cases[] {
        { "no samples", {}, false },
        { "one sample", { 12.0 }, false },
        { "infinite", { std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity() }, false },
        { "without a position", { std::nullopt, std::nullopt }, false },
        { "two finite", { 12.0, 12.0 }, true },
    };
    for (const auto& c : cases) {
        // The cases share one host, and a "settled 12" left from an earlier case would count for
        // the next.
        host->calls.clear();
        operations.beginInteractiveSession(paused);
        operations.replaceInteractiveTarget(12, false, std::nullopt);
        serveAll();
        for (const auto& sample : c.samples) {
            operations.observeEnginePosition(sample, true);
        }
        EXPECT_EQ(called("settled 12"), c.settles) << c.name;
    }
}

// Audio has no frame to publish or draw, so the steps in between fall away. The answer to the
// first seek leads directly to the accurate one, and the answer to that settles the scrub at 30
// without a serial.
TEST_F(InteractiveScrubs, AudioOnlyMediaGoesStraightToTheExactRefinement)
{
    host->core->editState().mediaKind = MediaKind::audio;
    operations.beginInteractiveSession(paused);
    EXPECT_EQ(scrub().session.publication, (Progress { Progress::DisplayedOrigin { 10, std::nullopt } }));
    operations.replaceInteractiveTarget(30, false, std::nullopt);
    answer();
    ASSERT_EQ(commands->seeks.size(), 2u);
    EXPECT_FALSE(commands->seeks[0].accurate);
    EXPECT_TRUE(commands->seeks[1].accurate);
    answer();
    EXPECT_EQ(publication(), Progress::Value(Progress::Settled { 30, std::nullopt }));
    EXPECT_TRUE(view->requested.empty()) << "nothing to publish";
    EXPECT_FALSE(view->owner) << "nothing to hold";
    // The host still waits for a stable engine position, just as it does with video.
    pausedSamples(30);
    EXPECT_TRUE(called("settled 30"));
}

// Follows one request through both of its frames. Publishing the keyframe at 11.6 merely records
// it; drawing it is what sends the accurate seek to 12.
TEST_F(InteractiveScrubs, ADrawnKeyframeIsRefinedUnlessANewerTargetWaits)
{
    operations.beginInteractiveSession(paused);
    operations.replaceInteractiveTarget(12, false, std::nullopt);
    answer();
    const auto serial = publish(11.6);
    EXPECT_EQ(publication(), Progress::Value(Progress::KeyframePublished { serial }));
    draw(serial);
    EXPECT_TRUE(scrub().session.publication.is<Progress::AwaitingExact>());
    ASSERT_EQ(commands->seeks.size(), 2u);
    EXPECT_TRUE(commands->seeks[1].accurate);
    EXPECT_FALSE(commands->seeks[1].retirable) << "without the cache a refinement is never retired";

    // The target 15 arrives while the exact seek to 12 is in flight. It waits until the exact
    // frame has been drawn, then starts with a keyframe seek of its own.
    operations.replaceInteractiveTarget(15, false, std::nullopt);
    answer();
    const auto exact = publish();
    EXPECT_EQ(publication(), Progress::Value(Progress::ExactPublished { 12, exact }));
    draw(exact); // the request completes; the newer target goes out
    EXPECT_EQ(commands->seeks.back().target, 15);
    EXPECT_FALSE(commands->seeks.back().accurate);
}

// The policy accepts a keyframe up to 0.5 away that arrives within 0.2. After 0.1 the keyframe at
// 11.8 passes, being 0.3 from the pending 12.1. After 0.3 the one at 11.9 is nearer but too late,
// so it is shown and the target stays 12.1.
TEST_F(InteractiveScrubs, AKeyframeNearTheTargetInTimeStandsForItAndALateOneIsOnlyShownOnTheWay)
{
    const ApproximateSeekPolicy nearEnough(0.5, 0.2, true, std::nullopt, ApproximateSeekPolicy::Acquisition::standard());
    for (const double delay : { 0.1, 0.3 }) {
        host->calls.clear();
        operations.beginInteractiveSession(paused);
        operations.replaceInteractiveTarget(12, false, std::nullopt, nearEnough);
        operations.replaceInteractiveTarget(12.1, false, std::nullopt, nearEnough);
        answer();
        // The manual scheduler is the clock of these tests, so the delay passes without any real
        // waiting.
        scheduler.advance(delay);
        const double keyframe = delay < 0.2 ? 11.8 : 11.9; // on from the frame on screen
        const auto serial = publish(keyframe);
        if (delay < 0.2) {
            EXPECT_EQ(publication(), Progress::Value(Progress::AcceptedKeyframe { 11.8, serial }));
            // Accepting the keyframe moves the target onto it: 11.8 is now what the scrub wanted,
            // and no exact seek to 12 or 12.1 has to follow.
            EXPECT_EQ(scrub().session.latestTarget, 11.8);
            EXPECT_FALSE(scrub().seekUpdates.pendingValue) << "the pending target is answered too";
            EXPECT_TRUE(called("approximateResolved 11.8"));
            draw(serial);
            EXPECT_EQ(publication(), Progress::Value(Progress::Settled { 11.8, serial }));
        } else {
            EXPECT_EQ(publication(), Progress::Value(Progress::KeyframePublished { serial }));
            EXPECT_EQ(scrub().session.latestTarget, 12.1);
            EXPECT_FALSE(called("approximateResolved 11.9"));
        }
        serveAll();
    }
}

// During a recovery reload the target is kept but no request is made of it. Once the engine can
// take commands, sendNextInteractiveSeek() turns the kept target into a seek.
TEST_F(InteractiveScrubs, ATargetWaitsWhileTheEngineCannotTakeCommands)
{
    host->beginRecoveryReload();
    operations.beginInteractiveSession(paused);
    operations.replaceInteractiveTarget(12, false, std::nullopt);
    EXPECT_TRUE(commands->seeks.empty());
    EXPECT_EQ(nextRequestID, 1u) << "no request identifier drawn";
    host->mediaLoad.unload();
    operations.sendNextInteractiveSeek();
    ASSERT_EQ(commands->seeks.size(), 1u);
    operations.sendNextInteractiveSeek();
    // The identifier is drawn before the check for a request in flight. The first call takes 1 and
    // sends, the second takes 2 and sends nothing, which leaves 3 as the next. Gaps in the
    // identifiers are therefore normal.
    EXPECT_EQ(nextRequestID, 3u) << "drawn, but nothing is sent while a request is in flight";
    EXPECT_EQ(commands->seeks.size(), 1u);
}

// The requested track is that of the pending request if there is one, otherwise that of the
// request in flight. Track 2 is in flight throughout, yet the answer turns to 3 and then to none
// as the pending target changes.
TEST_F(InteractiveScrubs, ResetAndRetryAndTheRequestedVideoTrack)
{
    operations.beginInteractiveSession(paused);
    operations.reset();
    EXPECT_FALSE(operations.hasActiveOperation());
    EXPECT_TRUE(view->calls.empty()) << "no token: nothing to release or discard";

    operations.beginInteractiveSession(paused);
    operations.replaceInteractiveTarget(12, false, std::nullopt, ApproximateSeekPolicy::videoTrack(2));
    EXPECT_EQ(operations.requestedVideoTrackID(), 2);
    EXPECT_TRUE(called("selectVideoTrack 2"));
    operations.replaceInteractiveTarget(13, false, std::nullopt, ApproximateSeekPolicy::videoTrack(3));
    EXPECT_EQ(operations.requestedVideoTrackID(), 3) << "the pending request's track";
    operations.replaceInteractiveTarget(14, false, std::nullopt);
    EXPECT_EQ(operations.requestedVideoTrackID(), std::nullopt) << "the pending request acquires no track";

    const auto token = *scrub().session.token;
    const auto lifecycle = scrub().session.lifecycleIdentity;
    // A retry is a new scrub with a new lifecycle identity that takes over the final target, here
    // the pending 14 and not the 12 in flight. Its request allows no intermediary frames.
    operations.retryCurrentOperation();
    ASSERT_TRUE(operations.hasInteractiveOperation());
    EXPECT_NE(scrub().session.lifecycleIdentity, lifecycle);
    EXPECT_EQ(scrub().session.finalTarget(), 14);
    EXPECT_FALSE(scrub().seekUpdates.inFlightValue->policy.allowsIntermediaryFrames);
    EXPECT_TRUE(called("pauseEngine"));

    view->calls.clear();
    // Read before the reset, which ends the scrub and with it the token. The frames to be
    // discarded are those of the retried request, not of the one before.
    const auto retried = *scrub().session.token;
    operations.reset();
    EXPECT_NE(retried, token);
    EXPECT_TRUE(viewCalled("discardAll #" + std::to_string(retried.generation().rawValue())));
    EXPECT_TRUE(viewCalled("release"));
}

// A capture that matches the prepared frame and is rejected means the frame cannot be used, so the
// target has to be sought again. The restart is put off by the retry delay, which keeps a repeated
// rejection from turning into a tight loop.
TEST_F(InteractiveScrubs, ARejectedCaptureOfThePreparedFrameRestartsTheScrub)
{
    operations.beginInteractiveSession(paused);
    operations.replaceInteractiveTarget(12, false, std::nullopt);
    answer();
    const auto lifecycle = scrub().session.lifecycleIdentity;
    // Made from the frame the view was asked for and the evidence prepared for it, so the
    // rejection concerns the current request.
    const auto capture = CausalFrameCapture { CausalFramePublicationProvenance::position(view->requested.back()),
        scrub().prepared->evidence };
    operations.captureRejected(capture);
    EXPECT_EQ(scrub().session.lifecycleIdentity, lifecycle) << "the retry waits";
    scheduler.advance(AppPolicy::Playback::KeyboardNavigation::positionFailureRetryDelay());
    ASSERT_TRUE(operations.hasInteractiveOperation());
    EXPECT_NE(scrub().session.lifecycleIdentity, lifecycle);
    EXPECT_EQ(commands->seeks.back().target, 12);
}

// A scrub before the start goes to the start, and a target that is no time
// goes nowhere.
TEST_F(InteractiveScrubs, TargetsAreHeldToTheMediaAndNotANumberIsIgnored)
{
    operations.beginInteractiveSession(paused);
    operations.replaceInteractiveTarget(-1, true, std::nullopt);
    EXPECT_EQ(scrub().session.latestTarget, std::optional<double>(0));
    // The flag is set so that the rule about a target already displayed cannot be what turns this
    // one away. The former target of 0 stays in force.
    operations.replaceInteractiveTarget(std::nan(""), true, std::nullopt);
    EXPECT_EQ(scrub().session.latestTarget, std::optional<double>(0));
}

// A running scrub leaves the engine unpaused and takes no hold. When the user-facing state turns
// to paused before it has settled, it cannot go on in that form and is begun again as a paused
// preview of the same target.
TEST_F(InteractiveScrubs, ARunningForwardScrubTurnsPausedWhenPlaybackStops)
{
    host->core->selectUserFacingState(UserFacingPlaybackState::playing);
    operations.beginInteractiveSession(InteractivePositionExecution::runningForwardSeek);
    operations.replaceInteractiveTarget(40, false, std::nullopt);
    EXPECT_FALSE(commands->seeks.back().pauseEngine);
    EXPECT_FALSE(view->owner) << "a running scrub holds no picture";
    // The seek to 40 is still unanswered, so the operation outlives the end of its input.
    operations.finishInteractiveForPlaying(40);
    const auto lifecycle = scrub().session.lifecycleIdentity;

    // The state is changed before the operations are told, because they act on the state they find
    // in the core.
    host->core->selectUserFacingState(UserFacingPlaybackState::paused);
    operations.userFacingStateDidChange();
    ASSERT_TRUE(operations.hasInteractiveOperation());
    EXPECT_EQ(scrub().session.execution, paused);
    EXPECT_NE(scrub().session.lifecycleIdentity, lifecycle);
    // The new scrub must inherit the ended input; otherwise it would wait for further targets that
    // never come.
    EXPECT_TRUE(scrub().session.completion.inputHasEnded());
    EXPECT_TRUE(called("pauseEngine"));
    EXPECT_TRUE(commands->seeks.back().pauseEngine);
    EXPECT_EQ(commands->seeks.back().target, 40);
}

// A running scrub settles on the engine's evidence, without a publication or a drawn frame, so its
// settled values have no serial. The keyframe at 39 is 1 away from 40 and within the tolerance of
// 2, so it becomes the logical position.
TEST_F(InteractiveScrubs, ARunningForwardScrubAcceptsANearKeyframeAndResumesPlayingFromItsPreparedFrame)
{
    host->core->selectUserFacingState(UserFacingPlaybackState::playing);
    operations.beginInteractiveSession(InteractivePositionExecution::runningForwardSeek);
    operations.replaceInteractiveTarget(40, false, std::nullopt,
        ApproximateSeekPolicy(2, 1, true, std::nullopt, ApproximateSeekPolicy::Acquisition::standard()));
    // Built by hand, since answer() would report the target itself and not a keyframe beside it.
    auto keyframe = evidence(40, false);
    keyframe.settledEnginePosition = 39;
    commands->complete(answered++, MPVSeekResult::settled(keyframe));
    QCoreApplication::processEvents();
    EXPECT_EQ(publication(), Progress::Value(Progress::Settled { 39, std::nullopt }));
    EXPECT_EQ(operations.logicalPosition(), 39);
    EXPECT_TRUE(called("approximateResolved 39"));

    operations.replaceInteractiveTarget(60, false, std::nullopt); // exact: no keyframe may answer it
    answer();
    // The three are the accepted seek to 40, the keyframe seek to 60 and its exact refinement.
    ASSERT_EQ(commands->seeks.size(), 3u);
    EXPECT_TRUE(commands->seeks[2].accurate);
    EXPECT_FALSE(commands->seeks[2].pauseEngine);
    answer();
    EXPECT_EQ(publication(), Progress::Value(Progress::Settled { 60, std::nullopt }));

    // The position 60 is already prepared, so the end of the input resumes playback, reports the
    // result and closes the operation in one call.
    operations.finishInteractiveForPlaying(60);
    EXPECT_TRUE(called("resumePlaying 60"));
    EXPECT_TRUE(called("committedScrubSettled 60"));
    EXPECT_FALSE(operations.hasActiveOperation());
    EXPECT_EQ(commands->seeks.size(), 3u) << "the prepared frame needs no other command";
}

// A new track goes through more steps than a plain target: the exact seek, the wait until the core
// shows the track and its dimensions, the request for a frame, and its publication and drawing.
TEST_F(InteractiveScrubs, AVideoTrackIsAcquiredThroughItsDimensionsAndItsFirstExactFrame)
{
    operations.beginInteractiveSession(paused);
    operations.replaceInteractiveTarget(12, false, std::nullopt, ApproximateSeekPolicy::videoTrack(2));
    const auto token = *scrub().session.token;
    EXPECT_TRUE(called("selectVideoTrack 2"));
    ASSERT_EQ(commands->seeks.size(), 1u);
    EXPECT_TRUE(commands->seeks[0].accurate) << "no keyframe first";

    // The failure names a token that is not the current one, as a late report of an earlier
    // request would.
    operations.videoTrackSelectionFailed(PositionOperationToken(host->mediaSessionID, PositionOperationGeneration(1)));
    EXPECT_EQ(operations.requestedVideoTrackID(), 2) << "another request's failure changes nothing";
    answer();
    EXPECT_TRUE(scrub().session.publication.is<Progress::AwaitingTrackDimensions>());
    EXPECT_TRUE(called("requestVideoTrackDimensions"));
    // The notice alone is not enough. The core still lacks the new selection, and a frame asked
    // for now could belong to the former track.
    operations.videoTrackDimensionsObserved();
    EXPECT_TRUE(view->requested.empty()) << "the new track is not observed yet";

    host->core->editState().videoSize = VideoSize { 1280, 720 };
    host->core->editState().selectedVideoTrackID = 2;
    operations.videoTrackDimensionsObserved();
    EXPECT_TRUE(scrub().session.publication.is<Progress::AwaitingExact>());
    ASSERT_EQ(view->requested.size(), 1u);
    EXPECT_EQ(view->requested[0].token, token);
    const auto serial = publish();
    // The track is accepted as soon as its frame is published, before that frame is drawn.
    EXPECT_TRUE(called("videoTrackFrameAccepted"));
    // The frame is exact already, so drawing it settles the scrub with no further refinement.
    draw(serial);
    EXPECT_EQ(publication(), Progress::Value(Progress::Settled { 12, serial }));
}

// The end of the input comes after the frame was drawn but before the engine position is stable.
// The scrub therefore stays until the paused samples arrive, and then reports the result, gives
// back its hold and ends.
TEST_F(InteractiveScrubs, AFinishedPausedScrubSettlesAndReportsItsResult)
{
    operations.beginInteractiveSession(paused);
    operations.replaceInteractiveTarget(12, false, std::nullopt);
    serveAll();
    // The 42 differs from the last target so that the two can be told apart in the next check.
    operations.finishCommittedInteractive(42, CommittedScrubPurpose::gesture());
    EXPECT_EQ(scrub().session.finalTarget(), 12) << "a committed end keeps the last target";
    pausedSamples(12);
    EXPECT_FALSE(operations.hasActiveOperation());
    EXPECT_TRUE(called("committedScrubSettled 12"));
    EXPECT_FALSE(view->owner);
}

// A continuous end brings a position of its own, which is held between 0 and the duration: -1
// becomes 0 and 700 becomes 600. A duration of 0 means it is unknown and sets no upper limit, so
// 700 stays. A committed end ignores its position: 42 leaves the target at 40.
TEST_F(InteractiveScrubs, AContinuousEndIsClampedToTheMediaAndACommittedEndKeepsTheLastTarget)
{
    struct Case {
        const char* name;
        double end;
        double duration;
        bool committed;
        double final;
    };
    const Case cases[] {
        { "before the start", -1, 600, false, 0 },
        { "beyond the end", 700, 600, false, 600 },
        { "no known duration", 700, 0, false, 700 },
        { "committed", 42, 600, true, 40 },
    };
    for (const auto& c : cases) {
        host->core->editState().duration = c.duration;
        operations.beginInteractiveSession(paused);
        operations.replaceInteractiveTarget(40, false, std::nullopt);
        if (c.committed) {
            operations.finishCommittedInteractive(c.end, CommittedScrubPurpose::percentage(4));
        } else {
            operations.finishContinuousInteractive(c.end, CommittedScrubPurpose::position());
        }
        ASSERT_TRUE(operations.hasInteractiveOperation()) << c.name;
        EXPECT_EQ(scrub().session.finalTarget(), c.final) << c.name;
        EXPECT_TRUE(scrub().session.completion.inputHasEnded()) << c.name;
    }
}

// Once both seeks of a final target have failed, the scrub neither ends nor retries by itself. It
// stays in the failed state, where transitionOwnership() reports it together with a recover() that
// starts over with the same target.
TEST_F(InteractiveScrubs, AFailedFinalTargetIsRetriedByTheWatchdogAsANewScrub)
{
    TraceCapture trace;
    operations.beginInteractiveSession(paused);
    const auto first = scrub().session.lifecycleIdentity;
    operations.replaceInteractiveTarget(12, false, std::nullopt);
    operations.finishCommittedInteractive(12, CommittedScrubPurpose::position());
    answer(false); // the keyframe seek fails: refined exactly
    answer(false); // so does the exact seek: nothing is left to try
    EXPECT_TRUE(scrub().session.publication.is<Progress::FailedAcquisition>());
    EXPECT_TRUE(called("pauseEngine"));

    // Every resource is present, so the producers count as capable although the acquisition
    // failed.
    const auto everything = [] { return std::optional(PlaybackTransitionResources { true, true, true, true }); };
    const auto ownership = operations.transitionOwnership([] { return PlaybackTransitionDestination::pausedAnchor(); },
        [] { return std::optional<double>(); }, everything);
    ASSERT_TRUE(ownership);
    EXPECT_EQ(ownership->lifecycle.phase, PlaybackTransitionPhase::failedFinalPreviewSettlement());
    EXPECT_TRUE(ownership->lifecycle.producersRemainCapable());
    ownership->lifecycle.recover();
    ASSERT_TRUE(operations.hasInteractiveOperation());
    EXPECT_NE(scrub().session.lifecycleIdentity, first);
    EXPECT_EQ(commands->seeks.back().target, 12);
    // Recovery keeps the ended input, so the new scrub can complete when its frame settles.
    EXPECT_TRUE(scrub().session.completion.inputHasEnded());

    // The trace is stopped before the cancel below, which would add a record of its own. The one
    // record is that of the scrub replaced by the recovery.
    const auto superseded = trace.stop({ "anchor.scrubOperationSuperseded" });
    ASSERT_EQ(superseded.size(), 1u);
    operations.cancelInteractive();
}

// The record of a superseded scrub needs an identifier even when no request was sent and there is
// no token. The lifecycle identity takes that place, so it is read before the cancel ends the
// scrub.
TEST_F(InteractiveScrubs, CancellingAScrubThatSentNothingNamesItsLifecycle)
{
    TraceCapture trace;
    operations.beginInteractiveSession(paused);
    const auto lifecycle = scrub().session.lifecycleIdentity;
    operations.cancelInteractive();
    EXPECT_FALSE(operations.hasActiveOperation());
    EXPECT_TRUE(called("cancelAnchor -"));
    const auto records = trace.stop({ "anchor.scrubOperationSuperseded" });
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].generationID, lifecycle);
}

// Fixing a direction starts the ordering afresh. The request for 12 was never drawn, so the anchor
// is still serial 1 at 10. The request in flight belongs to the old ordering and is dropped, and
// 14 goes out at once instead of waiting behind it.
TEST_F(InteractiveScrubs, AFixedDirectionRestartsTheOrderingFromTheFrameOnScreen)
{
    operations.beginInteractiveSession(paused);
    operations.replaceInteractiveTarget(12, false, std::nullopt);
    const auto invalidations = commands->invalidations.size();
    operations.replaceInteractiveTarget(14, false, FramePresentationSession::Direction::forward);
    EXPECT_GT(commands->invalidations.size(), invalidations);
    const auto& ordering = *scrub().session.ordering;
    EXPECT_EQ(ordering.direction(), FramePresentationSession::Direction::forward);
    EXPECT_EQ(ordering.lastDrawnPosition(), 10) << "anchored on the frame on screen";
    EXPECT_EQ(ordering.lastDrawnSerial(), 1u);
    EXPECT_EQ(scrub().seekUpdates.inFlightValue->target, 14) << "the old request is gone, the new one sent";

    // scrub() returns a reference, and auto makes a copy of it. Without the copy the comparison
    // below would set the scrub against itself.
    const auto unchanged = scrub();
    operations.changeInteractivePresentationDirection(FramePresentationSession::Direction::forward);
    EXPECT_EQ(scrub(), unchanged) << "already fixed forward";
}

// Without an operation there is nothing to own. A paused scrub then reports the paused anchor as
// its destination, even though the desired one is the primary clock, because its own execution
// decides.
TEST_F(InteractiveScrubs, TheWatchdogSeesAScrubUntilItRestsOnItsStablePause)
{
    // No resource is set, so whatever counts as capable below does so for another reason.
    const auto resources = [] { return std::optional(PlaybackTransitionResources {}); };
    const auto desired = [] { return PlaybackTransitionDestination::primaryClock(1); };
    const auto noPosition = [] { return std::optional<double>(); };
    EXPECT_FALSE(operations.transitionOwnership(desired, noPosition, resources));
    EXPECT_EQ(operations.pauseCorrectionPhase(), PlaybackTransitionPhase::pauseEvidence());

    operations.beginInteractiveSession(paused);
    operations.replaceInteractiveTarget(12, false, std::nullopt);
    auto ownership = operations.transitionOwnership(desired, noPosition, resources);
    ASSERT_TRUE(ownership);
    EXPECT_EQ(ownership->transition.operation, PlaybackTransitionOperation::scrub());
    EXPECT_EQ(ownership->transition.destination, PlaybackTransitionDestination::pausedAnchor());
    EXPECT_EQ(ownership->lifecycle.owner, PlaybackTransitionOwner::scrub);
    EXPECT_EQ(ownership->lifecycle.phase, PlaybackTransitionPhase::previewPursuit());
    EXPECT_TRUE(ownership->lifecycle.producersRemainCapable()) << "input continues, whatever the resources";

    operations.finishContinuousInteractive(12, CommittedScrubPurpose::position());
    // With the input ended the scrub depends on the engine alone to finish. Both an empty set of
    // resources and no resources at all now make the producers incapable, where the same empty set
    // was enough a moment before.
    ownership = operations.transitionOwnership(desired, noPosition, resources);
    EXPECT_EQ(ownership->lifecycle.phase, PlaybackTransitionPhase::finalPreviewSettlement());
    EXPECT_FALSE(ownership->lifecycle.producersRemainCapable()) << "no engine, no refresh";
    EXPECT_FALSE(operations.transitionOwnership(desired, noPosition, [] {
                               return std::optional<PlaybackTransitionResources>();
                           })
                     ->lifecycle.producersRemainCapable());
}

// A plain seek passes through two phases, the command and then the publication of its exact frame,
// and each needs different producers. The same set of resources falls short in both: for the
// command the refresh is missing, for the frame the renderer.
TEST_F(InteractiveScrubs, SeekPhasesAndTheirProducers)
{
    const auto desired = [] { return PlaybackTransitionDestination::primaryClock(1); };
    const auto noPosition = [] { return std::optional<double>(); };
    host->core->selectUserFacingState(UserFacingPlaybackState::playing);
    host->transport = PlaybackTransportState::stable(PlaybackTransportMode::primaryClock(1));
    operations.seek(30, false);
    const auto engineOnly = [] { return std::optional(PlaybackTransitionResources { true, false, true, false }); };
    auto ownership = operations.transitionOwnership(desired, noPosition, engineOnly);
    ASSERT_TRUE(ownership);
    // Playback was running, so a seek leads back to the clock, unlike a paused scrub.
    EXPECT_EQ(ownership->transition.destination, PlaybackTransitionDestination::primaryClock(1));
    EXPECT_EQ(ownership->lifecycle.phase, PlaybackTransitionPhase::positionCommand());
    EXPECT_FALSE(ownership->lifecycle.producersRemainCapable()) << "a command needs the refresh";

    answered = 0;
    answer();
    ownership = operations.transitionOwnership(desired, noPosition, engineOnly);
    EXPECT_EQ(ownership->lifecycle.phase, PlaybackTransitionPhase::exactPublication());
    EXPECT_FALSE(ownership->lifecycle.producersRemainCapable()) << "video without a renderer";
}

// Passing no direction returns the ordering from fixed forward to adaptive. The position to start
// from is what is really on screen, 10 with serial 1, and not the target 12 that was never drawn.
TEST_F(InteractiveScrubs, RebasingPinsTheFrameOnScreenAndStartsTheOrderingThere)
{
    operations.beginInteractiveSession(paused);
    operations.replaceInteractiveTarget(12, false, FramePresentationSession::Direction::forward);
    ASSERT_TRUE(scrub().seekUpdates.inFlightRequestID);
    const auto token = *scrub().session.token;
    const auto invalidations = commands->invalidations.size();
    // Cleared so that the exact order of calls can be compared. The frame on screen is pinned
    // first, before the frames around it are discarded.
    view->calls.clear();
    operations.changeInteractivePresentationDirection(std::nullopt);
    EXPECT_GT(commands->invalidations.size(), invalidations);
    EXPECT_TRUE(scrub().isIdle()) << "the request in flight is abandoned";
    EXPECT_FALSE(scrub().prepared);
    EXPECT_EQ(view->calls,
        (std::vector<std::string> {
            "pin 1", "discardAll #" + std::to_string(token.generation().rawValue()), "discardRetained" }));
    EXPECT_EQ(publication(), Progress::Value(Progress::Settled { 10, 1 }));
    const auto& ordering = *scrub().session.ordering;
    EXPECT_TRUE(ordering.ordering().as<FramePresentationSession::FollowOrdering::Adaptive>());
    EXPECT_EQ(ordering.lastDrawnSerial(), 1u);

    // Copies the state, so that a second change to the same ordering can be shown to alter
    // nothing.
    const auto unchanged = scrub();
    const auto sameInvalidations = commands->invalidations.size();
    operations.changeInteractivePresentationDirection(std::nullopt);
    EXPECT_EQ(scrub(), unchanged) << "adaptive already: nothing to rebase";
    EXPECT_EQ(commands->invalidations.size(), sameInvalidations);

    // Without a picture the anchor is the scrub's own final target.
    host->core->editState().mediaKind = MediaKind::audio;
    operations.beginInteractiveSession(paused);
    operations.replaceInteractiveTarget(12, false, std::nullopt);
    view->calls.clear();
    // No serial can serve as an anchor for audio, so the ordering starts at 12 without one, and
    // the view is not called.
    operations.changeInteractivePresentationDirection(FramePresentationSession::Direction::backward);
    EXPECT_EQ(publication(), Progress::Value(Progress::Settled { 12, std::nullopt }));
    EXPECT_EQ(scrub().session.ordering->lastDrawnPosition(), 12);
    EXPECT_FALSE(scrub().session.ordering->lastDrawnSerial());
    EXPECT_TRUE(view->calls.empty()) << "nothing to pin";
}

// Playback may start from a scrub when the input has ended, the prepared position lies before the
// end of the media and the evidence matches the decoder's current revision. The three parts below
// take a target at the end, an ordinary one, and one with stale and current evidence.
TEST_F(InteractiveScrubs, MovementPreparationWaitsForAFinalTargetBeforeTheEndAndCurrentEvidence)
{
    host->core->selectUserFacingState(UserFacingPlaybackState::playing);
    operations.beginInteractiveSession(paused);
    operations.replaceInteractiveTarget(60, false, std::nullopt);
    operations.finishContinuousInteractive(130, CommittedScrubPurpose::position());
    ASSERT_EQ(commands->seeks.back().target, 120) << "clamped to the duration";
    // The final target replaced the seek to 60, which is never answered. Both counters skip what
    // was superseded, so that serveAll() replies to the newest command.
    answered = commands->seeks.size() - 1;
    publishedRequests = view->requested.size();
    serveAll();
    EXPECT_EQ(scrub().preparedTarget(), 120);
    EXPECT_FALSE(called("resumePlaying 120")) << "nothing plays on from the end";
    EXPECT_TRUE(operations.hasInteractiveOperation());

    operations.beginInteractiveSession(paused);
    operations.replaceInteractiveTarget(60, false, std::nullopt);
    operations.finishContinuousInteractive(61, CommittedScrubPurpose::gesture());
    answered = commands->seeks.size() - 1;
    publishedRequests = view->requested.size();
    // The target 61 lies before the end at 120, so serving the last frame resumes playback without
    // a further call.
    serveAll();
    EXPECT_TRUE(called("resumePlaying 61"));
    EXPECT_TRUE(called("committedScrubSettled 61"));
    EXPECT_FALSE(operations.hasActiveOperation());

    // A prepared frame whose decoder has moved on since is no start.
    for (const bool stale : { true, false }) {
        // The state is paused while the scrub settles, so that playback does not start before the
        // evidence can be made stale.
        host->core->selectUserFacingState(UserFacingPlaybackState::paused);
        host->calls.clear();
        operations.beginInteractiveSession(paused);
        operations.replaceInteractiveTarget(70, false, std::nullopt);
        operations.finishContinuousInteractive(71, CommittedScrubPurpose::position());
        answered = commands->seeks.size() - 1;
        publishedRequests = view->requested.size();
        serveAll();
        ASSERT_EQ(scrub().prepared->position, 71);
        // Position and idleness are checked first, which leaves the decoder revision as the one
        // difference between the two passes.
        ASSERT_TRUE(scrub().isIdle());
        host->core->selectUserFacingState(UserFacingPlaybackState::playing);
        if (stale) {
            domain->invalidate();
        }
        operations.attemptInteractiveMovementPreparation();
        EXPECT_EQ(called("resumePlaying 71"), !stale) << (stale ? "stale" : "current");
    }
}

// A settled, idle scrub whose position matches the paused anchor has nothing left to do, so the
// watchdog is given no transition, although the input has not ended.
TEST_F(InteractiveScrubs, AScrubAtRestOnItsStablePauseIsNoTransitionAndEndsAtOnce)
{
    operations.beginInteractiveSession(paused);
    operations.replaceInteractiveTarget(12, false, std::nullopt);
    serveAll();
    pausedSamples(12);
    ASSERT_TRUE(scrub().session.publication.settledPresentation());
    ASSERT_TRUE(scrub().isIdle());
    // The fixture's host does not do this on its own in the steps above, and the scrub is at rest
    // when the host's anchor agrees with it.
    host->establishPausedAnchor(12);

    const auto resources = [] { return std::optional(PlaybackTransitionResources { true, true, true, true }); };
    const auto desired = [] { return PlaybackTransitionDestination::primaryClock(1); };
    EXPECT_FALSE(operations.transitionOwnership(
        desired, [] { return std::optional<double>(); }, resources));
    EXPECT_FALSE(operations.transitionOwnership(
        desired, [] { return std::optional(12.0); }, resources));
    // The navigation position, if there is one, must agree as well: none or 12 means rest, while
    // 11 keeps the scrub a transition.
    const auto elsewhere = operations.transitionOwnership(
        desired, [] { return std::optional(11.0); }, resources);
    ASSERT_TRUE(elsewhere) << "the navigation has not arrived yet";
    EXPECT_EQ(elsewhere->lifecycle.phase, PlaybackTransitionPhase::previewPursuit());

    const auto seeks = commands->seeks.size();
    // Cleared so that the earlier completion, which came with the paused samples, does not hide a
    // second one.
    host->calls.clear();
    operations.finishContinuousInteractive(12, CommittedScrubPurpose::percentage(1));
    EXPECT_FALSE(operations.hasActiveOperation());
    EXPECT_EQ(host->calls.back(), "committedScrubSettled 12");
    EXPECT_FALSE(called("completePausedScrub 12")) << "the hold was already given back";
    EXPECT_EQ(commands->seeks.size(), seeks);
}

// No paused samples are given, so the scrub is settled on its frame but still has its hold. What
// happens next depends on the user-facing state: in a pause it waits for the stable anchor, in
// tracking it can end at once.
TEST_F(InteractiveScrubs, AFinishedScrubSettledOnItsTargetGoesBackToTrackingAndGivesBackItsHold)
{
    operations.beginInteractiveSession(paused);
    operations.replaceInteractiveTarget(12, false, std::nullopt);
    serveAll();
    operations.finishCommittedInteractive(12, CommittedScrubPurpose::gesture());
    ASSERT_TRUE(scrub().session.publication.settledPresentation());
    ASSERT_TRUE(view->owner);
    operations.attemptCommittedInteractiveCompletion();
    EXPECT_TRUE(operations.hasInteractiveOperation()) << "a pause is left to the stable anchor";

    // The same attempt is made again, and the changed state alone lets it complete.
    host->core->selectUserFacingState(UserFacingPlaybackState::tracking);
    operations.attemptCommittedInteractiveCompletion();
    EXPECT_FALSE(operations.hasActiveOperation());
    EXPECT_EQ(host->calls.back(), "committedScrubSettled 12");
    EXPECT_FALSE(called("resumeTracking 12 x1")) << "the host continues from the result itself";
    EXPECT_EQ(view->releaseShowedLatest, false) << "the scrub's frame stays until tracking draws";
}

} // namespace
} // namespace orvan
