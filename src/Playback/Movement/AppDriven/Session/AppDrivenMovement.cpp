/*
 * Runs one movement session at a time, in which the app's clock says where playback is and the
 * engine is asked for frames or sound to match. begin() takes the view's hold and prepares,
 * becomeReady() starts the clock and sends the first request, updateRate() changes speed or
 * direction, and cancel() gives the view and the sound back. Engine properties are written only in
 * the ready phase and, with video, while this session holds the view. becomeReady(),
 * retryPreparation() and cancelSession() ignore a token that is not the current session's.
 */
#include "Playback/Movement/AppDriven/Session/AppDrivenMovement.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Playback/Engine/Commands/MPVCommandWorker.hpp"
#include "Playback/Transport/Session/PlaybackTransportSession.hpp"
#include "Policy/AppPolicy.hpp"

#include <cmath>

namespace orvan {

namespace Navigation = AppPolicy::Playback::KeyboardNavigation;

namespace {

// A rate of 0 counts as forward here, as it does in direction() and updateRate().
FramePresentationSession::FollowOrdering fixedOrdering(double rate)
{
    return FramePresentationSession::FollowOrdering::fixed(
        rate < 0 ? FramePresentationSession::Direction::backward : FramePresentationSession::Direction::forward);
}

} // namespace

AppDrivenMovement::EngineProperties AppDrivenMovement::EngineProperties::commandWorker(
    std::shared_ptr<MPVCommandWorker> worker)
{
    // Each function holds a share of the worker, which therefore lives at least as long as they
    // do.
    return {
        .setProperties = [worker](AppDrivenMovementProperties::PropertySet set) { worker->setStrings(std::move(set)); },
        .setProperty = [worker](std::string name, std::string value) { worker->setProperty(std::move(name), std::move(value)); },
        .cancelPropertyWrites = [worker] { worker->cancelPropertyWrites(); },
    };
}

std::shared_ptr<AppDrivenMovement> AppDrivenMovement::create(Dependencies dependencies)
{
    return std::make_shared<AppDrivenMovement>(Key(), std::move(dependencies));
}

AppDrivenMovement::AppDrivenMovement(Key, Dependencies dependencies)
    : renderView_(std::move(dependencies.renderView))
    , engine_(std::move(dependencies.engine))
    , frameProvider_(std::move(dependencies.frameProvider))
    , audioPreview_(std::move(dependencies.audioPreview))
    , takeRequestID_(std::move(dependencies.takeRequestID))
    , takePreviewGeneration_(std::move(dependencies.takePreviewGeneration))
    , onAudioOwnershipChanged_(std::move(dependencies.onAudioOwnershipChanged))
    , decodedPreviewFrameInterval_(std::move(dependencies.decodedPreviewFrameInterval))
    , activeProcessorCount_(dependencies.activeProcessorCount)
    , scheduler_(dependencies.scheduler ? *dependencies.scheduler : MainThreadScheduler::shared())
{
}

// MARK: - Derived values

std::optional<TransportOperationToken> AppDrivenMovement::sessionToken() const
{
    return session_ ? std::optional(session_->token) : std::nullopt;
}

std::optional<TransportOperationToken> AppDrivenMovement::preparationToken() const
{
    // Absent while a retry is pending, although the session and its token still exist then.
    return phase_ == Phase::preparing ? sessionToken() : std::nullopt;
}

std::optional<KeyboardNavigationDirection> AppDrivenMovement::direction() const
{
    if (!session_) {
        return std::nullopt;
    }
    return session_->clock.rate < 0 ? KeyboardNavigationDirection::backward : KeyboardNavigationDirection::forward;
}

std::optional<double> AppDrivenMovement::currentLogicalPosition() const
{
    return session_ ? std::optional(clockPosition()) : std::nullopt;
}

// For callers that cannot do without a position. When no session gives a finite one, the gap is
// traced and the last position returned here is used again, or 0 if there was none.
double AppDrivenMovement::requiredLogicalPosition()
{
    const auto position = currentLogicalPosition();
    if (!position || !std::isfinite(*position)) {
        PlaybackTrace::shared().record(PlaybackTraceCategory::presentation, "invariant.applicationClockMissing",
            PlaybackTraceEvent {});
        return lastLogicalPosition_.value_or(0);
    }
    lastLogicalPosition_ = position;
    return *position;
}

bool AppDrivenMovement::hasReachedEndpoint() const
{
    if (!session_) {
        return false;
    }
    const auto& clock = session_->clock;
    const double position = clockPosition();
    if (clock.rate < 0) {
        return position <= 0;
    }
    // A duration of 0 clamps every position to 0, so without the duration test a forward movement
    // would count as finished at once. A rate of 0 reaches neither end.
    return clock.rate > 0 && clock.duration > 0 && position >= clock.duration;
}

std::optional<AppDrivenMovementClock> AppDrivenMovement::clock() const
{
    return session_ ? std::optional(session_->clock) : std::nullopt;
}

const FramePresentationSession* AppDrivenMovement::presentation() const
{
    return session_ && session_->presentation ? &*session_->presentation : nullptr;
}

// The hold can pass to another owner while the session lives on, so it is asked of the view each
// time instead of being remembered.
bool AppDrivenMovement::holdsPresentation(const Session& session) const
{
    const auto renderView = view();
    return renderView && renderView->presentationHoldOwner() == session.owner();
}

bool AppDrivenMovement::ownsVideoEffects() const
{
    // A session without video has no view to hold, so being ready is enough for it.
    return phase_ == Phase::ready && session_ && (!session_->hasVideo || holdsPresentation(*session_));
}

std::optional<double> AppDrivenMovement::decodedFrameInterval() const
{
    if (!session_) {
        return std::nullopt;
    }
    const double rate = session_->clock.rate;
    // Forward rates up to the local preview maximum need no decoded preview; neither does a rate
    // that is not a number, which fails both comparisons.
    if (!(rate < 0) && !(rate > Navigation::maximumLocalPreviewRate())) {
        return std::nullopt;
    }
    return decodedPreviewFrameInterval_ ? decodedPreviewFrameInterval_(rate, session_->allowsAudio) : std::nullopt;
}

double AppDrivenMovement::clockNow() const
{
    // Before the ready phase the clock is read at its own start time, so no time has elapsed and
    // the position stays at the anchor however long the preparation takes.
    return phase_ == Phase::ready || !session_ ? now() : session_->clock.startedAt;
}

double AppDrivenMovement::clockPosition() const
{
    return session_ ? session_->clock.position(clockNow()) : 0;
}

// The clock from now on, at a position and a rate; until the engine is
// ready it stays at the position.
void AppDrivenMovement::reanchorClock(double position, double rate)
{
    session_->clock.setPosition(position, now());
    session_->clock.rate = rate;
}

// The media distance the clock covers in the time a frame may lag behind it.
double AppDrivenMovement::maximumLag() const
{
    const double rate = session_ ? std::abs(session_->clock.rate) : 0;
    // At rate -8, an allowed lag of 0.25 seconds would give 2 media seconds.
    return std::isfinite(rate) ? rate * AppPolicy::Playback::Tracking::maximumVideoLag() : 0;
}

// MARK: - The session

void AppDrivenMovement::begin(const TransportOperationToken& token, double anchor, double rate, bool allowsAudio,
    bool hasVideo, double duration)
{
    // Read before cancel() drops the old session. Positions carry over only within the same media
    // session, since in another one they would mean a different place.
    std::optional<double> rememberedPosition;
    std::optional<std::uint64_t> rememberedSerial;
    if (session_ && session_->token.mediaSessionID() == token.mediaSessionID() && session_->presentation) {
        rememberedPosition = session_->presentation->lastDrawnPosition();
        rememberedSerial = session_->presentation->lastDrawnSerial();
    }
    cancel();

    auto session = std::make_shared<Session>(Session {
        .token = token,
        .clock = AppDrivenMovementClock(anchor, now(), rate, duration < 0 ? 0 : duration),
        .allowsAudio = allowsAudio,
        .hasVideo = hasVideo,
    });
    // Set together with the preparing phase, which keeps the clock still until becomeReady().
    session_ = session;
    phase_ = Phase::preparing;
    if (!hasVideo) {
        return;
    }
    const auto renderView = view();
    if (!renderView) {
        return;
    }
    // Taken after cancel() has released the old session's hold. The returned serial tells which
    // frame is on screen now.
    const auto hold = renderView->holdPresentation(session->owner());
    const auto drawnSerial = hold.drawnPublicationSerial;
    double drawnPosition = anchor;
    // The remembered position is valid only if the same frame is still on screen. Otherwise the
    // view's sample for that frame is used, and failing that the anchor.
    if (rememberedPosition && rememberedSerial && drawnSerial && *rememberedSerial == *drawnSerial) {
        drawnPosition = *rememberedPosition;
    } else if (const auto sampled = renderView->sampledPosition(drawnSerial, token.mediaSessionID())) {
        drawnPosition = *sampled;
    }
    session->presentation.emplace(fixedOrdering(rate), drawnPosition, drawnSerial);
}

void AppDrivenMovement::becomeReady(const TransportOperationToken& token, double rate)
{
    if (phase_ != Phase::preparing || !session_ || session_->token != token) {
        return;
    }
    // The clock starts now, from where it stood while the engine was being
    // prepared: the first frame asked for is the one the movement starts at.
    const double start = clockPosition();
    reanchorClock(start, rate);
    // Must precede the ownership test below, which is false in every other phase. If another owner
    // has the view, the clock runs but nothing is sent to the engine.
    phase_ = Phase::ready;
    if (!ownsVideoEffects()) {
        return;
    }
    applyPresentationStrategy();
    if (session_->hasVideo) {
        rebasePresentation(rate);
    }
    restartContinuousAudioAfterTrackChange();
    // Setting up takes a few milliseconds, which at a high rate are a long
    // way: the clock starts again with the first request.
    reanchorClock(start, rate);
    sendNextSeek();
}

void AppDrivenMovement::retryPreparation(const TransportOperationToken& token,
    std::weak_ptr<PlaybackTransportSession> transport)
{
    if (phase_ != Phase::preparing || !session_ || session_->token != token) {
        return;
    }
    // Leaving the preparing phase is what lets the timer act: its callback gives up if it finds a
    // preparation under way.
    phase_ = Phase::waitingToRetry;
    schedulePreparationRetry(session_, std::move(transport));
}

void AppDrivenMovement::schedulePreparationRetry(std::shared_ptr<Session> session,
    std::weak_ptr<PlaybackTransportSession> transport)
{
    // The callback holds the session and the transport weakly, so a pending retry keeps neither
    // alive.
    previewTimer_ = scheduler_.after(Navigation::maximumPreviewSliceDuration(),
        [this, weakSession = std::weak_ptr(session), transport = std::move(transport)] {
            const auto live = transport.lock();
            const auto session = weakSession.lock();
            // A newer session makes this retry obsolete, even when it moves through the same
            // media.
            if (!live || !session || session != session_ || phase_ == Phase::preparing) {
                return;
            }
            const auto state = live->state();
            const auto* handoff = state.handoff();
            // The transport may have gone on to another operation during the wait; restarting then
            // would disturb that one.
            if (!handoff || handoff->token() != session->token) {
                return;
            }
            // While something else holds the view, the retry waits another slice, and repeats this
            // until the hold is back or one of the tests above ends it.
            if (session->hasVideo && !holdsPresentation(*session)) {
                schedulePreparationRetry(session, transport);
                return;
            }
            live->restartHandoff(handoff->anchor(), session->allowsAudio);
        });
}

// Changes speed or direction without a jump in the clock, except on a turn, where it goes back to
// the frame on screen. Before the ready phase the new rate is stored and the presentation may be
// rebased, but no frame is requested.
void AppDrivenMovement::updateRate(double rate)
{
    if (!session_) {
        return;
    }
    const double oldRate = session_->clock.rate;
    // Read before any rebase, which can take the hold back and so change the answer.
    const bool ownedBefore = ownsVideoEffects();
    // 0 counts as forward: going from 2 to 0 is no turn, going from 0 to -1 is one.
    const bool turns = (oldRate < 0) != (rate < 0);
    // The position is worked out with the old rate before the new one is stored. A clock at 10
    // with rate 2 stands at 16 after 3 seconds and goes on from there.
    reanchorClock(clockPosition(), rate);
    if (phase_ == Phase::ready && turns) {
        cancelPreviews();
        previousTarget_.reset();
        // Comes before the clock is set back, because it renews the last drawn position that the
        // clock then takes.
        rebasePresentation(rate);
        // The clock runs ahead of the frame on screen by up to the lag the
        // rate allows; the new direction starts from what the user sees.
        if (session_->presentation) {
            session_->clock.setPosition(session_->presentation->lastDrawnPosition(), now());
        }
    }
    if (ownsVideoEffects() && session_->hasVideo && session_->allowsAudio && audioPreview_) {
        // Runs after the turn handling, so the sound follows the corrected position rather than
        // the one that ran ahead.
        audioPreview_->updateRate(rate, clockPosition());
    }
    // Tested after the turn handling: a rebase there normally takes the hold back, and a second
    // one is then not needed.
    const bool rebasesHeldElsewhere = session_->hasVideo && !holdsPresentation(*session_);
    if (phase_ != Phase::ready) {
        if (rebasesHeldElsewhere) {
            rebasePresentation(rate);
        }
        return;
    }
    if (!turns) {
        if (rebasesHeldElsewhere) {
            rebasePresentation(rate);
        }
        // With the direction and the hold unchanged, only a new frame is requested. A session
        // without video goes on instead, because its engine speed depends on the rate.
        if (ownedBefore && session_->hasVideo) {
            sendNextSeek();
            return;
        }
    }
    applyPresentationStrategy();
    // Ownership was missing until now, so the continuous sound is started again as well.
    if (!ownedBefore) {
        restartContinuousAudioAfterTrackChange();
    }
    sendNextSeek();
}

// Starts the frame ordering afresh from the picture on screen, taking the view's hold back if
// another owner has it. The ordering has a fixed direction, so a turn needs a new presentation
// object.
void AppDrivenMovement::rebasePresentation(double rate)
{
    if (!session_ || !session_->hasVideo) {
        return;
    }
    const auto renderView = view();
    if (!renderView) {
        return;
    }
    auto& session = *session_;
    // Read before the retained frames are discarded and the hold changes, so that it names the
    // frame the user sees at this moment.
    const auto drawnSerial = renderView->traceSnapshot().drawnPublicationSerial;
    std::optional<double> drawnPosition;
    // The known position counts only for the very frame on screen. After that come the view's
    // sample, then the last drawn position even if its serial differs, and last the clock.
    if (session.presentation && drawnSerial && session.presentation->lastDrawnSerial() == drawnSerial) {
        drawnPosition = session.presentation->lastDrawnPosition();
    } else if (const auto sampled = renderView->sampledPosition(drawnSerial, session.token.mediaSessionID())) {
        drawnPosition = sampled;
    } else {
        drawnPosition = session.presentation ? session.presentation->lastDrawnPosition() : clockPosition();
    }
    const auto owner = session.owner();
    renderView->discardRetainedPresentation(owner);
    if (renderView->presentationHoldOwner() != owner) {
        renderView->holdPresentation(owner);
    }
    // Without a drawn frame there is nothing to pin, and the new presentation starts without a
    // serial.
    if (drawnSerial) {
        renderView->pinPresentation(owner, *drawnSerial);
    }
    renderView->establishMovementPublicationBaseline(session.token);
    session.presentation.emplace(fixedOrdering(rate), *drawnPosition, drawnSerial);
}

void AppDrivenMovement::applyPresentationStrategy()
{
    // Also keeps a session that lost the view from changing an engine that another owner may be
    // using.
    if (!ownsVideoEffects() || !engine_.setProperties) {
        return;
    }
    const double rate = session_->clock.rate;
    if (!session_->hasVideo) {
        engine_.setProperties(AppDrivenMovementProperties::audioOnly(rate));
    } else if (rate < 0) {
        engine_.setProperties(AppDrivenMovementProperties::reverseVideo());
    } else {
        // An available decoded frame interval means the engine stays paused while its scrub
        // decoder serves the frames.
        engine_.setProperties(
            AppDrivenMovementProperties::forwardVideo(activeProcessorCount_, decodedFrameInterval().has_value()));
    }
}

// Removes the tempo filter an audio-only session put on the engine.
void AppDrivenMovement::clearAudioFilter()
{
    if (engine_.setProperty) {
        engine_.setProperty("af", "");
    }
}

void AppDrivenMovement::cancel()
{
    // Detached first, so the code below works on a session that is no longer current. The phase is
    // saved before it is cleared, because the filter cleanup depends on it.
    const auto session = std::exchange(session_, nullptr);
    const bool wasReady = phase_ == Phase::ready;
    phase_ = Phase::inactive;
    previousTarget_.reset();
    // The session is gone already, so the decoded preview is cleared below
    // with its owner.
    cancelPreviews();
    // Without a session the timers and targets are still cleared, but neither the view nor the
    // listener hears of it.
    if (!session) {
        return;
    }
    if (audioPreview_) {
        audioPreview_->invalidate();
    }
    if (session->hasVideo) {
        clearDecodedPreview(session->owner());
        if (const auto renderView = view()) {
            renderView->releaseFramePresentation(session->owner(), false);
        }
    } else if (wasReady) {
        // The filter is written only once a session without video is ready, so one cancelled
        // during preparation has none to remove.
        clearAudioFilter();
    }
    if (onAudioOwnershipChanged_) {
        onAudioOwnershipChanged_(false);
    }
}

// Lets a caller end its own operation without ending a newer one that has replaced it.
void AppDrivenMovement::cancelSession(const TransportOperationToken& token)
{
    if (session_ && session_->token == token) {
        cancel();
    }
}

// Drops the session without the calls cancel() makes to invalidate the audio preview, release the
// view's frame presentation and report the change of audio ownership.
void AppDrivenMovement::reset()
{
    // Has to run before the session and phase are cleared, since both decide whether a filter is
    // there.
    if (session_ && phase_ == Phase::ready && !session_->hasVideo) {
        clearAudioFilter();
    }
    if (session_) {
        clearDecodedPreview(session_->owner());
    }
    session_.reset();
    phase_ = Phase::inactive;
    previousTarget_.reset();
    cancelPreviews();
}

} // namespace orvan
