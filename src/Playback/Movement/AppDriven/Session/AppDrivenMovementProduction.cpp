/*
 * Each request aims at the clock's position at the moment it is made, so a slow engine skips
 * frames instead of falling behind. Control keeps returning to sendNextSeek, from the periodic
 * update, a moved position, a finished request and the timers, and it does nothing while a request
 * or previewTimer_ is active. Where decoding is allowed it tries the scrub cache first and turns
 * to the engine only on a miss. requestCompleted then publishes the frame, starts a forward slice
 * or fails the request; replies and deadlines carry the request ID, so late ones are ignored.
 */
#include "Playback/Movement/AppDriven/Session/AppDrivenMovement.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Platform/Threads/Queues/MainThread.hpp"
#include "Policy/AppPolicy.hpp"

#include <algorithm>
#include <cmath>

// How the frames of an app-driven session are produced: one request in
// flight towards the clock, its deadline, its failure and, for forward
// movement, the slice during which the engine plays on by itself.
namespace orvan {

namespace Navigation = AppPolicy::Playback::KeyboardNavigation;

void AppDrivenMovement::update()
{
    if (!session_) {
        return;
    }
    // A retained frame that is due goes first. The two calls after it exclude each other:
    // refreshDecodedPreview needs a decoded request in flight, sendNextSeek needs none.
    reconcilePresentation(clockPosition());
    refreshDecodedPreview();
    sendNextSeek();
}

void AppDrivenMovement::logicalPositionChanged(double position)
{
    if (!session_) {
        return;
    }
    // A request in flight is not cancelled by the move. It finishes for its old target, and its
    // frame is then judged by the new clock position.
    session_->clock.setPosition(position, now());
    reconcilePresentation(position);
    sendNextSeek();
}

void AppDrivenMovement::sendNextSeek()
{
    // The timer is checked as well as the request because after a failure the request is already
    // complete while the pause still runs.
    if (phase_ != Phase::ready || !session_ || !session_->hasVideo || !holdsPresentation(*session_)
        || previewUpdates_.inFlightRequestID() || previewTimer_.isActive()) {
        return;
    }
    // This copy keeps the session alive through the owner's callbacks called below.
    const auto session = session_;
    const double target = clockPosition();
    const auto interval = decodedFrameInterval();
    if (interval) {
        // frameDrawn calls again once the pinned frame is on screen.
        if (session->presentation && session->presentation->pendingDraw()) {
            return;
        }
        // The frame on screen is still the clock's: nothing to ask for yet.
        if (showsClockFrame(target, *interval)) {
            wakeForNextDecodedFrame(*interval);
            return;
        }
        // A picture ends the step here, and frameDrawn brings the next one. Covered means there is
        // nothing new to draw yet, so a wake is set. Only a miss goes on to the engine.
        const auto shown = drawDecodedPreview(target, session->token, *interval, false);
        if (shown.kind() == CachedScrubPreviewResult::Kind::covered) {
            wakeForNextDecodedFrame(*interval);
        }
        if (shown.kind() != CachedScrubPreviewResult::Kind::miss) {
            return;
        }
    }
    // The generation is taken only after an ID was given. If either is absent, the step ends with
    // nothing in flight and no timer set.
    const auto requestID = takeRequestID_ ? takeRequestID_() : std::nullopt;
    const auto generation = requestID && takePreviewGeneration_ ? takePreviewGeneration_() : std::nullopt;
    if (!requestID || !generation) {
        return;
    }
    const AppDrivenMovementFrameRequest next {
        .token = PreviewOperationToken(session->token.mediaSessionID(), session->token.generation(), *generation),
        .target = target,
        .decode = interval ? std::optional(AppDrivenMovementFrameRequest::Decode { *interval, now() }) : std::nullopt,
    };
    if (!previewUpdates_.beginNext(*requestID, next)) {
        return;
    }
    const auto transportGeneration = session->token.generation().rawValue();
    PlaybackTrace::shared().record(PlaybackTraceCategory::seek, "navigation.previewTargetAccepted", [&] {
        return PlaybackTraceEvent {
            .generationID = generation->rawValue(),
            .position = target,
            .requestedPosition = target,
            .payload = { { "transportGeneration", transportGeneration } },
        };
    });
    // The distance between this target and the last one helps choose the strategy: 0.5 when the
    // clock went from 12.0 to 11.5, and 0 when there is no earlier target.
    const double distance = std::abs(target - previousTarget_.value_or(target));
    previousTarget_ = target;
    if (interval && session->presentation) {
        if (const auto renderView = view()) {
            // Prefetching that an earlier cached draw may have started gives way before the decode
            // for this target is planned.
            renderView->cancelCachedScrubPrefetch(session->owner());
            renderView->planScrubDecode(session->owner(), target, session->presentation->lastDrawnPosition(),
                *interval, 0);
        }
        PlaybackTrace::shared().record(PlaybackTraceCategory::render, "scrubCache.decodeStarted", [&] {
            return PlaybackTraceEvent {
                .generationID = generation->rawValue(),
                .requestedPosition = target,
                .payload = { { "transportGeneration", transportGeneration } },
            };
        });
    }
    // Set before the request goes out, so that one which is never answered still ends in
    // finishPreviewSlice, and a completion that comes at once finds the timer it has to cancel.
    schedulePreviewDeadline(*requestID, Navigation::maximumPreviewSliceDuration());

    const double rate = session->clock.rate;
    const auto strategy = chooseAppDrivenMovementFrameStrategy({
        .rate = rate,
        .targetDistance = distance,
        .hasRetainedCandidate = rate < 0 && session->presentation && session->presentation->retainedCandidate(),
        .allowsLocalFragment = true,
        .recentFailureCount = 0,
        .allowsDecodedPreview = interval.has_value(),
    });
    // Backward and decoded frames are captured from a paused engine, and requestCompleted
    // publishes them only if the evidence says it was paused. A plain forward request lets the
    // engine play through its slice.
    const bool pausesEngine = rate < 0 || next.decode.has_value();
    if (!frameProvider_) {
        return;
    }
    frameProvider_->request(next, strategy, *requestID, pausesEngine,
        [weak = weak_from_this(), id = *requestID](MPVSeekResult result) {
            if (const auto self = weak.lock()) {
                self->requestCompleted(id, result);
            }
        });
}

// The frame drawn covers one interval from its position: the clock leaves
// it going back as it passes below that position, going forward as it
// passes its end.
bool AppDrivenMovement::showsClockFrame(double target, double frameInterval) const
{
    if (!session_ || !session_->presentation) {
        return false;
    }
    // A frame drawn at 10.00 with an interval of 0.04 covers 10.00 up to, but not including,
    // 10.04. A clock at 10.03 needs nothing new; one at 9.99 or 10.05 does.
    const double drawn = session_->presentation->lastDrawnPosition();
    return target >= drawn && target < drawn + frameInterval;
}

void AppDrivenMovement::wakeForNextDecodedFrame(double frameInterval)
{
    if (!session_ || !session_->presentation) {
        return;
    }
    const double rate = session_->clock.rate;
    // At a zero or NaN rate the clock would never reach another frame, and the division below
    // needs a rate above zero.
    if (!(std::abs(rate) > 0)) {
        return;
    }
    const double drawn = session_->presentation->lastDrawnPosition();
    const double clock = clockPosition();
    const double distance = rate < 0 ? clock - drawn : drawn + frameInterval - clock;
    // The margin puts the wake just past the frame's edge; going back, a clock exactly on the edge
    // would still count as showing the frame drawn. The upper limit keeps a slow rate from putting
    // off the next look for long.
    constexpr double margin = 0.001;
    constexpr double longest = 0.1;
    // A clock already past the frame drawn, with nothing new to draw, looks
    // again a frame later.
    const double wait = distance >= 0 ? distance : frameInterval;
    // At rate -2 with the frame at 10.00 and the clock at 10.03, the wait is 0.03 / 2 + 0.001 =
    // 0.016 seconds. At rate 4 with an interval of 0.04, 0.01 is left, which gives 0.0035.
    const double delay = std::clamp(wait / std::abs(rate) + margin, margin, longest);
    decodedPreviewWake_ = scheduler_.after(delay, [this] { sendNextSeek(); });
}

void AppDrivenMovement::schedulePreviewDeadline(std::uint64_t requestID, double after)
{
    // Serves as the limit on an unanswered request and, once a forward seek has settled, as the
    // length of its slice. The ID keeps a late timer from ending a newer request.
    previewTimer_ = scheduler_.after(after, [this, requestID] { finishPreviewSlice(requestID); });
}

void AppDrivenMovement::requestCompleted(std::uint64_t requestID, const MPVSeekResult& result)
{
    const auto inFlight = previewUpdates_.inFlightValue();
    // Evidence already present means the request was settled before, so a second reply is ignored.
    // Owning the video effects also implies a session, which the code below uses without another
    // check.
    if (!inFlight || previewUpdates_.inFlightRequestID() != requestID || previewUpdates_.evidence()
        || !ownsVideoEffects()) {
        return;
    }
    // Comes before the result is examined, so a failed seek does not count as a failure when the
    // cache has retired it or has a frame for the clock.
    if (inFlight->decode && finishOnScrubCache(requestID, *inFlight)) {
        return;
    }
    if (result.kind() == MPVSeekResult::Kind::failed || !result.payload()) {
        failCommand(requestID);
        return;
    }
    const auto& evidence = *result.payload();
    if (!evidence.ticket.isCurrent()) {
        failCommand(requestID);
        return;
    }
    // Evidence of another target belongs to another request; the deadline
    // ends this one.
    if (evidence.target() != inFlight->target || !previewUpdates_.settled(requestID, evidence)) {
        return;
    }
    // A plain forward request stays in flight after its seek. That holds sendNextSeek back while
    // observeFrame judges the frames played, until finishPreviewSlice ends the slice.
    if (!(session_->clock.rate < 0) && !inFlight->decode) {
        // The engine now plays on at the local preview speed for one slice.
        schedulePreviewDeadline(requestID, Navigation::localPreviewDuration());
        return;
    }
    if (evidence.paused && evidence.ticket.isCurrent()) {
        if (const auto renderView = view()) {
            // The request stays in flight until the view reports a publication or a rejected
            // capture, with the deadline still running as its limit.
            renderView->publishAppDrivenMovementFrame({ inFlight->token, inFlight->target }, evidence);
            return;
        }
    }
    failCommand(requestID);
}

// A decoded preview may be done before its seek: the cache retired the seek
// in favour of a newer goal, or already holds a frame for the clock.
bool AppDrivenMovement::finishOnScrubCache(std::uint64_t requestID, const AppDrivenMovementFrameRequest& request)
{
    const auto renderView = view();
    if (!renderView) {
        return false;
    }
    const auto owner = session_->owner();
    // Consumed before the drawing attempt, because a retirement alone finishes the request even if
    // no frame is drawn.
    const auto retirement = renderView->consumeScrubGOPRetirement(owner, request.target);
    if (retirement) {
        PlaybackTrace::shared().record(PlaybackTraceCategory::render, "scrubCache.gopSeekRetired", [&] {
            return PlaybackTraceEvent {
                .generationID = request.token.generation().rawValue(),
                .position = retirement->oldGoal,
                .requestedPosition = retirement->newGoal,
                .payload = { { "crossedKeyframe", retirement->keyframe },
                    { "transportGeneration", request.token.transportGeneration().rawValue() } },
            };
        });
    }
    renderView->clearScrubDecodeTarget(owner);
    bool drewFrame = false;
    if (decodedFrameInterval() && request.decode) {
        // Looks for a frame at the clock's present position, not at the request's target, which
        // the clock may have left long ago.
        const auto shown = drawDecodedPreview(clockPosition(), session_->token,
            request.decode->frameInterval, true);
        drewFrame = shown.kind() == CachedScrubPreviewResult::Kind::frame;
    }
    // A covered result does not count as a drawn frame. With neither reason to finish, the caller
    // goes on to judge the seek's own result.
    if (!retirement && !drewFrame) {
        return false;
    }
    previewTimer_.cancel();
    previewUpdates_.complete(requestID);
    sendNextSeek();
    return true;
}

void AppDrivenMovement::failCommand(std::uint64_t requestID)
{
    if (previewUpdates_.inFlightRequestID() != requestID) {
        return;
    }
    previewTimer_.cancel();
    // The token is read before complete() takes the request out of the queue.
    if (const auto inFlight = previewUpdates_.inFlightValue()) {
        if (const auto renderView = view()) {
            renderView->discardApplicationDrivenPublication(inFlight->token);
        }
    }
    previewUpdates_.complete(requestID);
    if (!ownsVideoEffects()) {
        return;
    }
    // Keeps the engine from playing on during the pause; resumeAfterFailure applies the strategy's
    // properties again.
    if (engine_.setProperties) {
        engine_.setProperties({ { "pause", "yes" } });
    }
    // While this timer runs sendNextSeek makes no request, so an engine that keeps failing is not
    // asked again at once.
    previewTimer_ = scheduler_.after(Navigation::maximumPreviewSliceDuration(), [this] { resumeAfterFailure(); });
}

// Production resumes after a failure with the property set written anew.
void AppDrivenMovement::resumeAfterFailure()
{
    // The session may have ended or lost the picture during the pause.
    if (!ownsVideoEffects()) {
        return;
    }
    applyPresentationStrategy();
    reconcilePresentation(clockPosition());
    refreshDecodedPreview();
    sendNextSeek();
}

void AppDrivenMovement::finishPreviewSlice(std::uint64_t requestID)
{
    if (previewUpdates_.inFlightRequestID() != requestID) {
        return;
    }
    previewTimer_.cancel();
    const auto inFlight = previewUpdates_.inFlightValue();
    const double rate = session_ ? session_->clock.rate : 0;
    // A backward or decoded request that ran into its deadline has its decode target, prefetching
    // and publication withdrawn before the next request is made.
    if (inFlight && (rate < 0 || inFlight->decode)) {
        if (session_) {
            clearDecodedPreview(session_->owner());
        }
        if (const auto renderView = view()) {
            renderView->discardApplicationDrivenPublication(inFlight->token);
        }
    }
    // A forward slice keeps whatever it showed.
    previewUpdates_.complete(requestID);
    // The request is already complete here, so a reply set off by the cancellation matches nothing
    // in flight.
    if (frameProvider_) {
        frameProvider_->cancel(requestID);
    }
    sendNextSeek();
}

void AppDrivenMovement::cancelPreviews()
{
    if (session_) {
        clearDecodedPreview(session_->owner());
    }
    // Both are read before the queue is emptied, since the provider and the view still need them
    // below to drop what the request started.
    const auto requestID = previewUpdates_.inFlightRequestID();
    const auto request = previewUpdates_.inFlightValue();
    previewUpdates_.cancel();
    if (engine_.cancelPropertyWrites) {
        engine_.cancelPropertyWrites();
    }
    decodedPreviewWake_.cancel();
    // A pending preparation retry survives.
    if (phase_ != Phase::waitingToRetry) {
        previewTimer_.cancel();
    }
    if (requestID && frameProvider_) {
        frameProvider_->cancel(*requestID);
    }
    if (request) {
        if (const auto renderView = view()) {
            renderView->discardApplicationDrivenPublication(request->token);
        }
    }
}

void AppDrivenMovement::clearDecodedPreview(const FramePresentationHoldOwner& owner)
{
    if (const auto renderView = view()) {
        renderView->clearScrubDecodeTarget(owner);
        renderView->cancelCachedScrubPrefetch(owner);
    }
}

CachedScrubPreviewResult AppDrivenMovement::drawDecodedPreview(double position, const TransportOperationToken& token,
    double frameInterval, bool duringDecode)
{
    // Cached frames are used only under fixed ordering. Otherwise the answer is a miss, which
    // leaves the frame to the engine.
    if (!session_ || !session_->presentation
        || !session_->presentation->ordering().as<FramePresentationSession::FollowOrdering::Fixed>()) {
        return CachedScrubPreviewResult::miss();
    }
    auto& presentation = *session_->presentation;
    const auto boundary = presentation.decodedPreviewBoundary(position, maximumLag());
    const auto renderView = view();
    if (!boundary || !renderView) {
        return CachedScrubPreviewResult::miss();
    }
    const bool backward = session_->clock.rate < 0;
    // Only backward movement with no decode running asks for a prefetch lead, as the frames it
    // needs next lie in the group of pictures before this one.
    const double prefetchLead
        = duringDecode || !backward ? 0 : AppPolicy::Playback::ScrubCache::previousGOPPrefetchLead();
    auto result = renderView->previewCachedScrubFrame(session_->owner(), position, frameInterval, prefetchLead,
        boundary, duringDecode, duringDecode);
    if (const auto& frame = result.picture()) {
        // No pinPresentation call is needed as for engine frames: a picture returned by the cache
        // counts as pinned, and sendNextSeek waits while its draw is pending.
        presentation.didPin(*frame);
        PlaybackTrace::shared().record(PlaybackTraceCategory::render, "scrubCache.hit", [&] {
            return PlaybackTraceEvent {
                .position = frame->position(),
                .requestedPosition = position,
                .publicationSerial = frame->serial,
                .payload = { { "transportGeneration", token.generation().rawValue() } },
            };
        });
    }
    return result;
}

void AppDrivenMovement::refreshDecodedPreview()
{
    const auto inFlight = previewUpdates_.inFlightValue();
    const auto interval = decodedFrameInterval();
    // This works only until the seek has settled; from then on the request's own capture supplies
    // the frame.
    if (!ownsVideoEffects() || !session_->presentation || !interval || !inFlight || !inFlight->decode
        || previewUpdates_.evidence()) {
        return;
    }
    const double position = clockPosition();
    const auto shown = drawDecodedPreview(position, session_->token, inFlight->decode->frameInterval, true);
    // A decode may be restarted for the newer position only if the cache has nothing for the
    // clock, no frame waits to be drawn and the decode has had its minimum run. Without that last
    // condition a fast clock could restart it over and over before it yields a frame.
    const bool allowsRestart = shown.kind() == CachedScrubPreviewResult::Kind::miss
        && !session_->presentation->pendingDraw()
        && now() - inFlight->decode->beganAt >= AppPolicy::Playback::ScrubCache::minimumRunBeforeSupersession();
    if (const auto renderView = view()) {
        renderView->updateScrubDecodeTarget(session_->owner(), inFlight->target, position,
            session_->presentation->lastDrawnPosition(), inFlight->decode->frameInterval, 0, allowsRestart);
    }
}

void AppDrivenMovement::restartContinuousAudioAfterTrackChange()
{
    if (!ownsVideoEffects()) {
        return;
    }
    // If sound is not allowed, there is no video or no audio preview exists, the owner is told
    // straight away that the continuous sound does not own the playback's sound.
    if (session_->allowsAudio && session_->hasVideo && audioPreview_) {
        audioPreview_->start(session_->clock.rate, clockPosition(),
            [weak = weak_from_this(), started = std::weak_ptr(session_)](bool ownsSound) {
                // The checks run inside the posted task, because the session can end or be
                // replaced between the report and the task. Comparing the session pointers also
                // catches a new session of the same movement.
                MainThread::post([weak, started, ownsSound] {
                    const auto self = weak.lock();
                    const auto session = started.lock();
                    if (!self || !session || session != self->session_ || !self->ownsVideoEffects()) {
                        return;
                    }
                    if (self->onAudioOwnershipChanged_) {
                        self->onAudioOwnershipChanged_(ownsSound);
                    }
                });
            });
    } else if (onAudioOwnershipChanged_) {
        onAudioOwnershipChanged_(false);
    }
}

} // namespace orvan
