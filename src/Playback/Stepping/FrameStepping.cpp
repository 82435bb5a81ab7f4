/*
 * Sequences frame steps with three states: ready, waiting for a stable pause and waiting for a
 * frame. A step enters through stepToNeighbouringFrame and is queued until there is a stable
 * anchor; startNextQueuedStep then opens a transition and hands it to the provider, whose answer
 * returns through requestedFrameDidFinish. Pauses and frame requests take their identities from
 * one counter, so an outdated answer matches nothing and is dropped. connect has to come before
 * the first step, because nothing starts without an owner and a provider.
 */
#include "Playback/Stepping/FrameStepping.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Platform/Threads/Queues/MainThread.hpp"

namespace orvan {

namespace {

// Positions of one frame read from different sources agree this closely.
constexpr double firstFrameTolerance = 0.001;

} // namespace

// Callbacks hold lifetime_ weakly instead of keeping a bare pointer to this object. It dies with
// the object, so a completion that arrives later finds nothing to call. An empty postToMain is
// replaced by the main thread's own post.
FrameStepping::FrameStepping(PostToMain postToMain)
    : postToMain_(postToMain ? std::move(postToMain) : PostToMain(&MainThread::post))
    , lifetime_(std::make_shared<Lifetime>(Lifetime { this }))
{
}

FrameStepping::~FrameStepping() = default;

void FrameStepping::connect(std::weak_ptr<PlaybackStateOwning> playbackStateOwner,
    std::weak_ptr<NeighbouringFrameProviding> neighbouringFrameProvider,
    TransitionToStablePaused transitionToStablePaused)
{
    playbackStateOwner_ = std::move(playbackStateOwner);
    neighbouringFrameProvider_ = std::move(neighbouringFrameProvider);
    transitionToStablePausedAction_ = std::move(transitionToStablePaused);
    // The completion is installed only here, so the provider must be alive at this moment to be
    // able to answer later.
    if (auto provider = neighbouringFrameProvider_.lock()) {
        provider->onRequestFinished = [weak = std::weak_ptr(lifetime_)](std::uint64_t identity, bool succeeded) {
            if (auto lifetime = weak.lock())
                lifetime->owner->requestedFrameDidFinish(identity, succeeded);
        };
    }
}

// Traces the request and then routes it by state: behind a pause that is settling, onto or behind
// the step in flight, into a pause when playback is moving, or straight to a start.
void FrameStepping::stepToNeighbouringFrame(KeyboardNavigationDirection direction,
    std::optional<PlaybackTracePrecisionSource> traceSource)
{
    const auto owner = playbackStateOwner_.lock();
    if (!owner)
        return;
    const auto userFacing = owner->userFacingPlaybackState();
    // A step that follows one in flight belongs to a sequence, which overrides even a source the
    // caller named.
    if (isWaitingForFrame()) {
        traceSource = PlaybackTracePrecisionSource::discreteSequence;
    } else if (!traceSource) {
        switch (userFacing) {
        case UserFacingPlaybackState::paused:
            traceSource = PlaybackTracePrecisionSource::ordinaryPause;
            break;
        case UserFacingPlaybackState::playing:
            traceSource = PlaybackTracePrecisionSource::playing;
            break;
        case UserFacingPlaybackState::tracking:
            traceSource = PlaybackTracePrecisionSource::tracking;
            break;
        }
    }
    PlaybackTrace::shared().capturePrecisionRequest(direction, *traceSource, std::nullopt);

    // These steps wait for the pause already under way. They run when it succeeds and are dropped
    // when it fails.
    if (isWaitingForStablePause()) {
        queue_.append(direction, *traceSource);
        return;
    }
    if (isWaitingForFrame()) {
        const auto provider = neighbouringFrameProvider_.lock();
        // The provider may take the step directly only when nothing is queued. With a backward
        // step waiting, extending by a forward one would let the newer step overtake the older.
        if (!queue_.isEmpty() || !provider || !provider->extendCachedSequence(direction))
            queue_.append(direction, *traceSource);
        return;
    }
    if (userFacing != UserFacingPlaybackState::paused) {
        // A step asked for while moving only pauses.
        transitionToStablePaused();
        return;
    }
    queue_.append(direction, *traceSource);
    // Being paused is not enough to start, since a step needs an anchor to count from. Without one
    // the step stays queued while a stable pause is sought.
    if (owner->internalPlaybackState().currentStablePausedAnchor())
        startNextQueuedStep();
    else
        transitionToStablePaused();
}

void FrameStepping::failRequest(std::uint64_t identity)
{
    if (!isWaitingForFrame(identity))
        return;
    // The provider fails its step as its own evidence would have, and
    // answers for it; without a step of its own the request is retired.
    const auto provider = neighbouringFrameProvider_.lock();
    // The provider may answer from inside fail, and requestedFrameDidFinish then changes the
    // state. The second identity test tells whether that happened; if it did not, the request is
    // retired below.
    if (provider && provider->fail("noProgress") && !isWaitingForFrame(identity))
        return;
    retireRequest(PlaybackTransitionOutcome::failed);
}

void FrameStepping::transitionToStablePaused()
{
    const std::uint64_t identity = ++nextIdentity_;
    state_ = WaitingForStablePause { identity };
    if (!transitionToStablePausedAction_)
        return;
    transitionToStablePausedAction_(
        [weak = std::weak_ptr(lifetime_), post = postToMain_, identity](bool succeeded) {
            // The lifetime is locked only after the hop to the main thread, so a completion on
            // another thread never touches this object.
            post([weak, identity, succeeded] {
                if (auto lifetime = weak.lock())
                    lifetime->owner->stablePauseDidFinish(identity, succeeded);
            });
        });
}

void FrameStepping::stablePauseDidFinish(std::uint64_t identity, bool succeeded)
{
    const auto* waiting = std::get_if<WaitingForStablePause>(&state_);
    if (!waiting || waiting->identity != identity)
        return;
    // Has to come before the next start, because startNextQueuedStep returns in any state but
    // Ready.
    state_ = Ready {};
    if (succeeded)
        startNextQueuedStep();
    else
        queue_.removeAll();
}

// Puts at most one queued step in flight as a request of its own, from an anchor read afresh, and
// then offers the steps behind it to the provider's cache.
void FrameStepping::startNextQueuedStep()
{
    if (!std::holds_alternative<Ready>(state_) || queue_.isEmpty())
        return;
    const auto owner = playbackStateOwner_.lock();
    const auto provider = neighbouringFrameProvider_.lock();
    if (!owner || !provider)
        return;
    const auto anchor = owner->internalPlaybackState().currentStablePausedAnchor();
    // The stable pause was lost in the meantime. The queue is kept, and stablePauseDidFinish comes
    // back here.
    if (!anchor) {
        transitionToStablePaused();
        return;
    }
    discardImmovableSteps(*anchor, *owner);
    // Every waiting step pointed beyond the media, such as forward steps at its end. The sequence
    // ends without opening a transition.
    if (queue_.isEmpty()) {
        drained();
        return;
    }

    const auto step = *queue_.takeNext();
    const std::uint64_t identity = ++nextIdentity_;
    const PlaybackTransition transition {
        .identity = identity,
        .operation = PlaybackTransitionOperation::neighbouringFrame(identity, step.direction),
        .destination = PlaybackTransitionDestination::pausedAnchor(),
    };
    // A refused transition drops the step just taken and those behind it, before the provider
    // hears of them.
    if (!owner->beginTransition(transition, *anchor)) {
        queue_.removeAll();
        return;
    }
    PlaybackTrace::shared().record(PlaybackTraceCategory::frameNavigation, "frame.stepRequested", [&] {
        return PlaybackTraceEvent {
            .operationID = identity,
            .position = anchor->position,
            .publicationSerial = anchor->publicationSerial,
            .payload = { { "direction", std::string(traceDirectionText(step.direction)) } },
        };
    });
    // Set before the request, because the provider can answer from within that call, and the
    // answer would be dropped if no frame were awaited yet.
    state_ = WaitingForFrame { identity };
    provider->request({
        .identity = identity,
        .direction = step.direction,
        .anchor = *anchor,
        .ordinarySpeed = owner->preferredPlaybackSpeed(),
        .traceSource = step.traceSource,
    });
    // Queued steps the provider can show from its cache join the step in flight.
    while (isWaitingForFrame(identity) && !queue_.isEmpty() && nextIdentity_ == identity
        && provider->extendCachedSequence(queue_.first()->direction)) {
        // Removed only once the provider has accepted it. A refused step stays at the front and
        // gets a request of its own later.
        queue_.takeNext();
    }
}

void FrameStepping::discardImmovableSteps(const StablePlaybackAnchor& anchor, const PlaybackStateOwning& owner)
{
    // Stops at the first step that can move. At position 0 of a 10-second medium, backward,
    // backward, forward loses the first two. A backward step behind that forward one would stay,
    // since its starting point is not known yet.
    while (const auto step = queue_.first()) {
        // A comparison with an undefined value keeps the step.
        const auto first = owner.mediaFirstFramePosition();
        // With a first frame at 0.040, a backward step from 0.0405 is dropped, as it lies within
        // 0.041, while one from 0.080 is kept.
        const bool immovable = step->direction == KeyboardNavigationDirection::forward
            ? owner.mediaIsAtEnd() || anchor.position >= owner.mediaDuration()
            : anchor.position <= 0 || (first && anchor.position <= *first + firstFrameTolerance);
        if (!immovable)
            return;
        queue_.takeNext();
    }
}

void FrameStepping::requestedFrameDidFinish(std::uint64_t identity, bool succeeded)
{
    if (!isWaitingForFrame(identity))
        return;
    // The state is settled before the owner is told, so that a new step can be started from the
    // owner's callback.
    state_ = Ready {};
    // The steps behind a failed one counted on a frame that never arrived, so they go with it.
    if (!succeeded)
        queue_.removeAll();
    if (auto owner = playbackStateOwner_.lock())
        owner->finishTransition(identity,
            succeeded ? PlaybackTransitionOutcome::completed : PlaybackTransitionOutcome::failed);
    // The owner's callback may have started something new.
    if (!succeeded || !std::holds_alternative<Ready>(state_) || nextIdentity_ != identity)
        return;
    if (queue_.isEmpty())
        drained();
    else
        startNextQueuedStep();
}

void FrameStepping::retireRequest(PlaybackTransitionOutcome outcome)
{
    // Kept as a copy, because the state is reset before the provider and the owner are called and
    // the identity is still needed for the outcome.
    const State retired = state_;
    // Lets code further up the call stack notice a cancel made from inside a callback: both
    // startNextQueuedStep and requestedFrameDidFinish compare this counter with their own
    // identity.
    ++nextIdentity_;
    queue_.removeAll();
    state_ = Ready {};
    // By now no frame is awaited, so an answer the provider gives while cancelling is ignored.
    if (auto provider = neighbouringFrameProvider_.lock())
        provider->cancel();
    // Only a frame step has opened a transition. A retired wait for a pause has none to finish.
    if (const auto* waiting = std::get_if<WaitingForFrame>(&retired)) {
        if (auto owner = playbackStateOwner_.lock())
            owner->finishTransition(waiting->identity, outcome);
    }
}

void FrameStepping::drained()
{
    if (onDrained)
        onDrained();
}

bool FrameStepping::isWaitingForFrame(std::uint64_t identity) const
{
    const auto* waiting = std::get_if<WaitingForFrame>(&state_);
    return waiting && waiting->identity == identity;
}

} // namespace orvan
