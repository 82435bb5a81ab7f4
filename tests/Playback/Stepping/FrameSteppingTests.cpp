/*
 * Runs a queue of single-frame steps against a fake playback owner and a provider whose requests
 * stay open until a test ends them, so every stage of a step can be looked at alone. A step goes
 * straight to the provider when the owner stands in a stable pause; otherwise it waits for a pause
 * completion that the fixture holds back. Each started step is paired with an owner transition
 * under the same identity, and the provider's report finishes that transition and lets the queue
 * move on. Order matters throughout: the owner must hold its new anchor before a step or a pause
 * is reported as done, because the queue continues from there.
 */
#include "Playback/Stepping/FrameStepping.hpp"

#include "FakePlaybackStateOwner.hpp"
#include "TraceCapture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;
using Direction = KeyboardNavigationDirection;
using Source = PlaybackTracePrecisionSource;

// A provider that keeps each request until the test finishes it, and absorbs
// further steps only when told to.
class FakeNeighbouringFrameProvider final : public NeighbouringFrameProviding {
public:
    void request(const NeighbouringFrameRequest& request) override { requests.push_back(request); }
    bool extendCachedSequence(Direction direction) override
    {
        // The offer is recorded before the answer, so tests can also see steps that were offered
        // and refused.
        offered.push_back(direction);
        return absorbs;
    }
    void cancel() override { ++cancels; }
    // A provider with a step of its own fails it and answers for it.
    bool fail(std::string_view reason) override
    {
        // The reason is kept even when the provider has no step to fail. With a step, the failure
        // report runs inside this call, so the transition is already finished when true is
        // returned.
        failures.emplace_back(reason);
        if (!failsItsStep)
            return false;
        finish(false);
        return true;
    }

    // Reports on the newest request and needs at least one. Nothing checks that the request is
    // still wanted, which lets a test report a step that was already retired.
    void finish(bool succeeded) { onRequestFinished(requests.back().identity, succeeded); }

    std::vector<NeighbouringFrameRequest> requests;
    std::vector<Direction> offered;
    bool absorbs = false;
    bool failsItsStep = true;
    int cancels = 0;
    std::vector<std::string> failures;
};

class FrameSteppingQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The completion is stored instead of being called, so a requested pause stays unsettled
        // for as long as the test needs to queue further steps behind it.
        stepping.connect(owner, provider, [this](FrameStepping::StablePauseCompletion completion) {
            stablePauses.push_back(std::move(completion));
        });
        stepping.onDrained = [this] { ++drains; };
    }

    // The stable pause settles where the owner stands, and its completion
    // reaches the main loop.
    void finishStablePause(bool succeeded)
    {
        // The owner is put into the pause first, even for a failed one, so the completion finds a
        // stable anchor to continue from. The posted tasks must run afterwards, since the queue
        // reacts on the main loop and not inside the completion.
        owner->pauseAt(owner->anchor);
        stablePauses.back()(succeeded);
        runPosted();
    }
    void runPosted()
    {
        // The list is emptied before its tasks run. A task that posts another would otherwise grow
        // the vector being walked; this way the new task waits for the next call.
        auto tasks = std::move(posted);
        posted.clear();
        for (auto& task : tasks)
            task();
    }
    // The provider's step lands one frame on and the owner takes the new anchor.
    void completeStep()
    {
        // This refers to an element of the request list, and finishing the step may append the
        // next request and move the elements. Everything needed from it is therefore read before
        // the finish.
        const auto& request = provider->requests.back();
        // The anchor moves by one frame and one serial: a forward step from 2.0 with serial 10
        // leaves the owner at 2.04 with serial 11. This has to precede the report, because the
        // next queued step starts from the owner's anchor.
        owner->settle(request.anchor.position + multiplier(request.direction) * 0.04,
            request.anchor.publicationSerial.value_or(0) + 1);
        provider->finish(true);
    }

    std::shared_ptr<FakePlaybackStateOwner> owner = std::make_shared<FakePlaybackStateOwner>(
        StablePlaybackAnchor { MediaSessionID(Uuid::random()), 1, 2.0, 10 });
    std::shared_ptr<FakeNeighbouringFrameProvider> provider = std::make_shared<FakeNeighbouringFrameProvider>();
    std::vector<std::function<void()>> posted;
    // Declared after the posted list its callback writes to, so that list is constructed earlier
    // and destroyed later than the queue.
    FrameStepping stepping { [this](std::function<void()> task) { posted.push_back(std::move(task)); } };
    std::vector<FrameStepping::StablePauseCompletion> stablePauses;
    int drains = 0;
};

// A step asked for during playback or tracking is used up by the pause it causes: no request and
// no transition follow once the pause settles. The next step, asked for from that pause, starts at
// once from the owner's anchor.
TEST_F(FrameSteppingQueue, AStepWhileMovingOnlyPauses)
{
    for (auto state : { UserFacingPlaybackState::playing, UserFacingPlaybackState::tracking }) {
        SCOPED_TRACE(state == UserFacingPlaybackState::playing ? "playing" : "tracking");
        // Both rounds share one fixture, so the queue and the recorded lists are cleared before
        // the second state is tried.
        stepping.cancel();
        provider->requests.clear();
        owner->begun.clear();
        owner->userFacing = state;
        owner->internal = InternalPlaybackState::engineDriven(1);
        stepping.stepToNeighbouringFrame(Direction::forward);
        EXPECT_TRUE(stepping.isWaitingForStablePause());
        finishStablePause(true);
        EXPECT_TRUE(provider->requests.empty());
        EXPECT_TRUE(owner->begun.empty());
        EXPECT_FALSE(stepping.hasPendingSteps());

        stepping.stepToNeighbouringFrame(Direction::forward);
        ASSERT_EQ(provider->requests.size(), 1u);
        EXPECT_EQ(provider->requests[0].anchor, owner->anchor);
        EXPECT_EQ(provider->requests[0].traceSource, Source::ordinaryPause);
    }
}

// Here the step is kept, unlike one asked for during playback: the running seek already ends in a
// pause, so the step starts as soon as that pause is stable.
TEST_F(FrameSteppingQueue, AStepWhileAPauseStillSettlesWaitsForTheStablePause)
{
    const PlaybackTransition seek { 9, PlaybackTransitionOperation::seek(2, true),
        PlaybackTransitionDestination::pausedAnchor() };
    owner->internal = InternalPlaybackState::transitioning(seek);
    stepping.stepToNeighbouringFrame(Direction::forward);
    EXPECT_TRUE(stepping.isWaitingForStablePause());
    EXPECT_TRUE(provider->requests.empty());
    finishStablePause(true);
    ASSERT_EQ(provider->requests.size(), 1u);
    EXPECT_TRUE(stepping.isWaitingForFrame());
}

TEST_F(FrameSteppingQueue, StepsThatCannotMoveAreDiscardedAtTheEndsOfTheMedia)
{
    // Each case lists the steps queued, the steps that reached the provider, and how often the
    // queue reported itself drained. A drain is expected only where nothing could start; a started
    // step keeps the queue busy.
    struct Case {
        const char* name;
        double position;
        bool atEnd;
        std::vector<Direction> queued;
        std::vector<Direction> started;
        int drains;
    };
    const std::vector<Case> cases {
        { "forward at the end flag", 5, true, { Direction::forward }, {}, 1 },
        { "forward at the duration", 10, false, { Direction::forward }, {}, 1 },
        { "backward from the end", 10, true, { Direction::backward }, { Direction::backward }, 0 },
        { "backward at zero", 0, false, { Direction::backward }, {}, 1 },
        { "forward at zero", 0, false, { Direction::forward }, { Direction::forward }, 0 },
        { "forward then backward at the end", 10, true, { Direction::forward, Direction::backward },
            { Direction::backward }, 0 },
        // A first frame after 0 that a step found.
        { "backward at the first frame", 1.4, false, { Direction::backward }, {}, 1 },
        { "backward just after the first frame", 1.44, false, { Direction::backward }, { Direction::backward }, 0 },
        { "forward at the first frame", 1.4, false, { Direction::forward }, { Direction::forward }, 0 },
    };
    // With the first frame known to be at 1.4, a backward step from 1.4 is dropped while one from
    // 1.44, a single frame later, still starts. Position 0 lies before that frame and refuses a
    // backward step as well.
    owner->firstFrame = 1.4;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stepping.cancel();
        provider->requests.clear();
        owner->begun.clear();
        drains = 0;
        owner->atEnd = c.atEnd;
        // The steps queue behind a stable pause and run when it settles.
        owner->pauseAt({ owner->anchor.mediaSessionID, 1, c.position, 10 });
        // Pausing set the case's position as the anchor but would also let a step start at once.
        // Going back to an engine-driven state makes the steps wait, so the limits are checked
        // when the queue runs.
        owner->internal = InternalPlaybackState::engineDriven(1);
        for (auto direction : c.queued)
            stepping.stepToNeighbouringFrame(direction);
        // In the case with two steps at position 10, the forward one is discarded without a
        // transition and the backward one is tried next. One impossible step does not take the
        // rest of the queue with it.
        finishStablePause(true);
        std::vector<Direction> started;
        for (const auto& request : provider->requests)
            started.push_back(request.direction);
        EXPECT_EQ(started, c.started);
        EXPECT_EQ(owner->begun.size(), c.started.size());
        EXPECT_EQ(drains, c.drains);
    }
}

// The first step starts immediately and the other three wait. Each completion starts exactly one
// more, so steps never overlap and each gets its own transition.
TEST_F(FrameSteppingQueue, StepsAskedForInFlightRunOneAfterAnotherAsTheirOwnTransitions)
{
    TraceCapture trace;
    stepping.stepToNeighbouringFrame(Direction::forward);
    for (int i = 0; i < 3; ++i)
        stepping.stepToNeighbouringFrame(Direction::forward);
    EXPECT_EQ(stepping.queue().size(), 3u);
    for (int i = 0; i < 4; ++i) {
        // Checked before each completion: in round 0 there is one request, in round 3 there are
        // four. A larger number would mean that a queued step started before its predecessor was
        // done.
        ASSERT_EQ(provider->requests.size(), static_cast<std::size_t>(i + 1));
        completeStep();
    }
    EXPECT_EQ(owner->begun.size(), 4u);
    EXPECT_EQ(owner->finished.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(owner->begun[i].identity, provider->requests[i].identity);
        EXPECT_EQ(owner->finished[i], (FakePlaybackStateOwner::Finish { owner->begun[i].identity, PlaybackTransitionOutcome::completed }));
        // Only the step that left the resting pause counts as an ordinary pause; the ones that
        // follow directly on another step are marked as part of a sequence.
        EXPECT_EQ(provider->requests[i].traceSource, i == 0 ? Source::ordinaryPause : Source::discreteSequence);
    }
    // The fourth request starts after three completed steps: 2.0 + 3 * 0.04 = 2.12. The tolerance
    // allows for the rounding of repeated addition.
    EXPECT_NEAR(provider->requests[3].anchor.position, 2.12, 1e-9);
    EXPECT_EQ(drains, 1);
    EXPECT_EQ(trace.stop({ "frame.stepRequested" }).size(), 4u);
}

TEST_F(FrameSteppingQueue, AbsorbedStepsOpenNoTransitionOfTheirOwn)
{
    provider->absorbs = true;
    stepping.stepToNeighbouringFrame(Direction::forward);
    stepping.stepToNeighbouringFrame(Direction::backward);
    stepping.stepToNeighbouringFrame(Direction::forward);
    EXPECT_TRUE(stepping.queue().isEmpty());
    // The first step became the request itself, so only the two later ones were offered, in the
    // order they were asked for.
    EXPECT_EQ(provider->offered, (std::vector { Direction::backward, Direction::forward }));
    completeStep();
    EXPECT_EQ(owner->begun.size(), 1u);
    EXPECT_EQ(owner->finished.size(), 1u);
}

TEST_F(FrameSteppingQueue, QueuedStepsAreAbsorbedRightAfterTheRequestUntilTheFirstRefusal)
{
    owner->internal = InternalPlaybackState::engineDriven(1);
    owner->userFacing = UserFacingPlaybackState::paused;
    stepping.stepToNeighbouringFrame(Direction::forward);
    stepping.stepToNeighbouringFrame(Direction::forward);
    stepping.stepToNeighbouringFrame(Direction::backward);
    // Absorbing is switched on while all three steps still wait for the pause. The first then
    // becomes the request and the other two are offered right behind it, which leaves a single
    // request and an empty queue.
    provider->absorbs = true;
    finishStablePause(true);
    EXPECT_EQ(provider->requests.size(), 1u);
    EXPECT_TRUE(stepping.queue().isEmpty());

    stepping.cancel();
    provider->absorbs = false;
    owner->internal = InternalPlaybackState::engineDriven(1);
    stepping.stepToNeighbouringFrame(Direction::forward);
    stepping.stepToNeighbouringFrame(Direction::forward);
    finishStablePause(true);
    // The refused step stays in the queue and is not lost; it can still run as a transition of its
    // own once the first one completes.
    EXPECT_EQ(stepping.queue().size(), 1u);
}

TEST_F(FrameSteppingQueue, AFailedStepDropsTheQueueAndTheNextRequestStartsAfresh)
{
    stepping.stepToNeighbouringFrame(Direction::forward);
    stepping.stepToNeighbouringFrame(Direction::forward);
    stepping.stepToNeighbouringFrame(Direction::forward);
    // Two steps are waiting when the running one fails. Neither starts, and the drain callback
    // stays silent, because a queue dropped by failure has not been worked off.
    provider->finish(false);
    EXPECT_FALSE(stepping.hasPendingSteps());
    EXPECT_EQ(owner->finished.back().outcome, PlaybackTransitionOutcome::failed);
    EXPECT_EQ(provider->requests.size(), 1u);
    EXPECT_EQ(drains, 0);

    stepping.stepToNeighbouringFrame(Direction::backward);
    ASSERT_EQ(provider->requests.size(), 2u);
    EXPECT_EQ(provider->requests[1].traceSource, Source::ordinaryPause);
}

TEST_F(FrameSteppingQueue, ARefusedTransitionOrFailedStablePauseDropsTheQueue)
{
    // When the owner refuses the transition, the step must not reach the provider, since nobody
    // would be there to take its result.
    owner->refusesTransitions = true;
    stepping.stepToNeighbouringFrame(Direction::forward);
    EXPECT_FALSE(stepping.hasPendingSteps());
    EXPECT_TRUE(provider->requests.empty());

    owner->refusesTransitions = false;
    owner->internal = InternalPlaybackState::engineDriven(1);
    stepping.stepToNeighbouringFrame(Direction::forward);
    stepping.stepToNeighbouringFrame(Direction::forward);
    finishStablePause(false);
    EXPECT_FALSE(stepping.hasPendingSteps());
    EXPECT_TRUE(provider->requests.empty());
}

// Covers the ways a step is given up: cancelled during the pause, handed off to tracking, or
// failed by identity. Only a step that had opened a transition has one to finish.
TEST_F(FrameSteppingQueue, RetiringFinishesOnlyAStepInFlight)
{
    owner->internal = InternalPlaybackState::engineDriven(1);
    stepping.stepToNeighbouringFrame(Direction::forward);
    stepping.cancel();
    EXPECT_EQ(provider->cancels, 1);
    finishStablePause(true); // late
    EXPECT_TRUE(provider->requests.empty());
    EXPECT_TRUE(owner->finished.empty());

    stepping.stepToNeighbouringFrame(Direction::forward);
    const auto identity = provider->requests.back().identity;
    // An identity that is not the running step's is ignored, so a watchdog report meant for an
    // earlier step cannot end the current one.
    stepping.failRequest(identity + 1);
    EXPECT_TRUE(stepping.isWaitingForFrame());
    stepping.handOffToTracking();
    ASSERT_EQ(owner->finished.size(), 1u);
    EXPECT_EQ(owner->finished[0],
        (FakePlaybackStateOwner::Finish { identity, PlaybackTransitionOutcome::handedOffToTracking }));
    provider->finish(true); // a late report of the retired step
    EXPECT_EQ(owner->finished.size(), 1u);

    stepping.stepToNeighbouringFrame(Direction::forward);
    stepping.failRequest(provider->requests.back().identity);
    EXPECT_EQ(owner->finished.back().outcome, PlaybackTransitionOutcome::failed);
}

// The watchdog gives up on a step: the provider fails it as its own evidence
// would (releasing the picture and reporting), or, with no step of its own,
// the request is retired; either way the queue is free and the owner goes
// back to the origin.
TEST_F(FrameSteppingQueue, AStepTheWatchdogGivesUpOnFailsThroughTheProvider)
{
    for (const bool providerHasTheStep : { true, false }) {
        SCOPED_TRACE(providerHasTheStep ? "the provider fails its step" : "the request is retired");
        provider->failsItsStep = providerHasTheStep;
        provider->failures.clear();
        // The cancel count keeps growing over both rounds, so each round compares with its own
        // starting value: no increase when the provider answers for its step, one when the request
        // has to be retired.
        const int cancels = provider->cancels;
        stepping.stepToNeighbouringFrame(Direction::forward);
        // A second step waits in the queue so that the test also shows it being dropped along with
        // the failed one.
        stepping.stepToNeighbouringFrame(Direction::backward);
        const auto identity = provider->requests.back().identity;
        ASSERT_EQ(stepping.queue().size(), 1u);

        stepping.failRequest(identity);
        EXPECT_EQ(provider->failures, std::vector<std::string> { "noProgress" });
        EXPECT_EQ(provider->cancels, cancels + (providerHasTheStep ? 0 : 1));
        EXPECT_EQ(owner->finished.back(), (FakePlaybackStateOwner::Finish { identity, PlaybackTransitionOutcome::failed }));
        EXPECT_FALSE(stepping.hasPendingSteps());
        EXPECT_TRUE(owner->internal.currentStablePausedAnchor());
    }
}

TEST_F(FrameSteppingQueue, AnOwnerCallbackThatStartsAnotherStepIsNotOverrun)
{
    // Finishing the transition asks for a new step: the queue must not run
    // a second one on top of it.
    stepping.stepToNeighbouringFrame(Direction::forward);
    stepping.stepToNeighbouringFrame(Direction::forward);
    owner->onFinished = [this](std::uint64_t, PlaybackTransitionOutcome) {
        owner->onFinished = {};
        stepping.stepToNeighbouringFrame(Direction::backward);
    };
    // At this point a forward step is queued and the finishing transition adds a backward one. The
    // forward step takes the second request and the backward one waits; a third request would mean
    // two steps in flight together.
    completeStep();
    ASSERT_EQ(provider->requests.size(), 2u);
    EXPECT_EQ(provider->requests[1].direction, Direction::forward);
    EXPECT_EQ(stepping.queue().size(), 1u);
}

} // namespace
} // namespace orvan
