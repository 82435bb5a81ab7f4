/*
 * Supplies the fallback behaviour of a playback, so that an implementation overrides only what it
 * does differently. Some bodies are inert: setters drop their argument, and getters answer with an
 * empty, null or false value. The others build scrubbing, keyboard navigation and tracking out of
 * seek(), setPaused() and setPausedInternally(), which each implementation must provide. These
 * bodies call one another through virtual members, so overriding one step, such as
 * replaceScrubPositionTarget(), also changes the operations built on it. They hold no session
 * state, so nothing here checks that a begin came before its finish.
 */
#include "Playback/Model/PlaybackControlling.hpp"

#include "Platform/MainThread.hpp"

#include <QImage>

#include <cmath>
#include <utility>

namespace orvan {

double PlaybackControlling::navigationPosition() const { return state().position; }

PlaybackControlling::LogicalNavigationPosition PlaybackControlling::logicalNavigationPosition() const { return {}; }

// The callback is dropped, and the getter keeps returning an empty function, so a caller can tell
// that nothing was installed.
void PlaybackControlling::setLogicalNavigationPosition(LogicalNavigationPosition) { }

std::optional<double> PlaybackControlling::selectedTrackingRate() const { return state().trackingRate; }

bool PlaybackControlling::hasPendingFrameSteps() const { return false; }

std::optional<PlaybackMovementRegime> PlaybackControlling::movementRegime() const { return std::nullopt; }

std::optional<PlaybackPlayheadPresentation> PlaybackControlling::playheadPresentation() const
{
    return std::nullopt;
}

std::optional<MediaSessionID> PlaybackControlling::playbackMediaSessionID() const { return std::nullopt; }

PlaybackControlling::PresentedPlayhead PlaybackControlling::presentedPlayhead() const { return {}; }

void PlaybackControlling::setPresentedPlayhead(PresentedPlayhead) { }

PlaybackControlling::PlayheadTargetLag PlaybackControlling::playheadTargetLag() const { return {}; }

void PlaybackControlling::setPlayheadTargetLag(PlayheadTargetLag) { }

void PlaybackControlling::refreshPlayheadPresentation() { }

void PlaybackControlling::playheadPresented(const PresentedPlayheadSample&) { }

PlaybackDiagnosticsSnapshot PlaybackControlling::playbackDiagnosticsSnapshot() const
{
    const UserFacingPlaybackState userFacing = userFacingPlaybackState();
    // The state is read only while something moves: a paused playback has
    // no rate to report.
    const DiagnosticsInternalPlaybackState internal = userFacing == UserFacingPlaybackState::paused
        ? DiagnosticsInternalPlaybackState::pausedAnchor()
        : DiagnosticsInternalPlaybackState::primaryClock(state().positionRate());
    return PlaybackDiagnosticsSnapshot {
        .userFacingState = userFacing,
        .isScrubbing = isScrubbing(),
        .internalState = internal,
    };
}

PlaybackControlling::DiagnosticsDisplayIsRequested PlaybackControlling::diagnosticsDisplayIsRequested() const
{
    return {};
}

void PlaybackControlling::setDiagnosticsDisplayIsRequested(DiagnosticsDisplayIsRequested) { }

QWidget* PlaybackControlling::projectionVideoView() const { return nullptr; }

PlaybackControlling::UserFacingStateChange PlaybackControlling::onUserFacingPlaybackStateChange() const { return {}; }

void PlaybackControlling::setOnUserFacingPlaybackStateChange(UserFacingStateChange) { }

PlaybackControlling::CommittedScrubSettled PlaybackControlling::onCommittedScrubSettled() const { return {}; }

void PlaybackControlling::setOnCommittedScrubSettled(CommittedScrubSettled) { }

PlaybackControlling::ApproximateSeekResolved PlaybackControlling::onApproximateSeekResolved() const { return {}; }

void PlaybackControlling::setOnApproximateSeekResolved(ApproximateSeekResolved) { }

void PlaybackControlling::setBackgroundPreloading(bool) { }

void PlaybackControlling::setPendingLoadPaused(bool) { }

void PlaybackControlling::activateVideoRenderer() { }

void PlaybackControlling::activateVideoRenderer(std::function<void()> onFirstFramePublished)
{
    // Goes through the overload without a callback, so an implementation that overrides only that
    // one is still activated here. The callback then runs inside this call, without waiting for a
    // frame.
    activateVideoRenderer();
    if (onFirstFramePublished) {
        onFirstFramePublished();
    }
}

void PlaybackControlling::setProjectionRenderingEnabled(bool) { }

void PlaybackControlling::setColorProfileEnabled(bool) { }

void PlaybackControlling::setControlsBackdrop(double) { }

ColorProfileDiagnostics PlaybackControlling::colorProfileDiagnostics() const { return {}; }

void PlaybackControlling::copyCurrentVideoFrame(VideoFrameCompletion completion)
{
    // Answers at once with no image, so a caller waiting for the completion is not left hanging.
    if (completion) {
        completion(std::nullopt);
    }
}

void PlaybackControlling::setScrubbing(bool) { }

void PlaybackControlling::beginScrubPositionSession() { }

void PlaybackControlling::pauseEngineForScrubbing() { setPausedInternally(true); }

// The last three arguments are ignored here: each call issues both seeks, whatever the policy or
// the frame already on display.
void PlaybackControlling::replaceScrubPositionTarget(double target, bool,
    std::optional<OrderedFramePresentation::Direction>, ApproximateSeekPolicy)
{
    // A quick frame near the target first, then the exact one.
    seek(target, false);
    // The exact seek has to come last, or the approximate one would be the latest request and
    // decide where the playback ends up.
    seek(target, true);
}

void PlaybackControlling::finishCommittedScrubPosition(double position, CommittedScrubPurpose purpose)
{
    seek(position, true);
    // The report follows as soon as seek() returns and carries the requested position, not a
    // measured one. Holding the function in a local keeps it alive even if the callback installs a
    // replacement while it runs.
    if (const auto settled = onCommittedScrubSettled()) {
        settled(CommittedScrubResult { .purpose = purpose, .position = position });
    }
}

void PlaybackControlling::finishScrubPositionAsPaused(double position)
{
    seek(position, true);
    setPausedInternally(true);
}

void PlaybackControlling::finishPlayingScrubPosition(double position)
{
    // Seeking before unpausing keeps playback from restarting at the old position.
    seek(position, true);
    setPausedInternally(false);
}

// The position is not sought: the caller must already have brought the playback there.
void PlaybackControlling::resumePlayingFromPreparedPosition(double) { setPausedInternally(false); }

// The rate goes to setTrackingRate(), whose body here only tells zero from the rest, so the speed
// takes effect only where that member is overridden.
void PlaybackControlling::resumeTrackingFromPreparedPosition(double, double rate) { setTrackingRate(rate); }

void PlaybackControlling::cancelScrubPositionTransaction() { }

void PlaybackControlling::beginKeyboardNavigation(KeyboardNavigationDirection, bool)
{
    // The session opens before the engine is paused, so an override of beginScrubPositionSession()
    // still sees the state from before the pause.
    beginScrubPositionSession();
    pauseEngineForScrubbing();
}

void PlaybackControlling::changeKeyboardNavigationDirection(KeyboardNavigationDirection) { }

void PlaybackControlling::previewKeyboardNavigation(double position, KeyboardNavigationDirection direction,
    ApproximateSeekPolicy seekPolicy)
{
    // Passes false for evenIfDisplayed and converts the key direction into a presentation
    // direction; both matter only to an override of replaceScrubPositionTarget().
    replaceScrubPositionTarget(position, false, OrderedFramePresentation::direction(direction), seekPolicy);
}

void PlaybackControlling::endKeyboardNavigation(double position, bool, KeyboardNavigationRelease release)
{
    // A single press settles through the committed finish above, while a hold goes to a member
    // that each implementation defines. With no default case, a new kind of release would leave
    // without finishing the scrub until it gets a case here.
    switch (release) {
    case KeyboardNavigationRelease::singlePress:
        finishCommittedScrubPosition(position, CommittedScrubPurpose::position());
        return;
    case KeyboardNavigationRelease::continuousHold:
        finishContinuousScrubPosition(position, CommittedScrubPurpose::position());
        return;
    }
}

// Does not seek back, so the playback stays where the last preview put it.
void PlaybackControlling::cancelKeyboardNavigation(bool resumePlayback) { setPaused(!resumePlayback); }

// Without tracking of its own, a playback only pauses or plays: rate 0 pauses, while 2 and -2 both
// call setPaused(false).
void PlaybackControlling::setTrackingRate(double rate) { setPaused(rate == 0); }

void PlaybackControlling::rebaseTracking(double position) { seek(position, true); }

PlaybackPositionAuthority PlaybackControlling::endTracking(double position, bool resumePlayback)
{
    // The seek precedes the pause change so that resumed playback starts from the final tracking
    // position.
    seek(position, true);
    setPaused(!resumePlayback);
    return PlaybackPositionAuthority::engine;
}

void PlaybackControlling::stopTracking(bool paused) { setPaused(paused); }

namespace {

// Nothing to wait for without anchors of its own; the answer still arrives
// on a later turn of the main loop, as a real wait's would.
void resolveStableAnchorWaitOnMainThread(Continuation<bool> completion)
{
    MainThread::post([completion = std::move(completion)] { completion.resume(true); });
}

} // namespace

// Position and token are both ignored, so even a token that is already cancelled gets true.
void PlaybackControlling::waitForStablePlaybackAnchor(double, Continuation<bool> completion,
    const CancellationToken&)
{
    resolveStableAnchorWaitOnMainThread(std::move(completion));
}

void PlaybackControlling::waitForStablePlaybackAnchor(Continuation<bool> completion, const CancellationToken&)
{
    resolveStableAnchorWaitOnMainThread(std::move(completion));
}

void PlaybackControlling::refreshTrackList() { }

void PlaybackControlling::selectSubtitleTrack(std::int64_t) { }

void PlaybackControlling::setSubtitlesVisible(bool) { }

void PlaybackControlling::prepareSubtitleMarginOffset(double offset, std::function<void()> completion)
{
    // The offset is set before the completion runs, and both happen within this call.
    setSubtitleMarginOffset(offset);
    if (completion) {
        completion();
    }
}

void PlaybackControlling::addSubtitle(const std::filesystem::path&) { }

void PlaybackControlling::removeSubtitle(std::int64_t) { }

std::optional<std::int64_t> PlaybackControlling::appliedSubtitleMarginOffset(double offset)
{
    constexpr double largest = 2147483647.0;
    // This test must come first: negative infinity would otherwise become 0 and positive infinity
    // the maximum, instead of being absent.
    if (!std::isfinite(offset)) {
        return std::nullopt;
    }
    if (offset < 0) {
        return 0;
    }
    // Clamping before the cast keeps the result in range: 3000000000 becomes 2147483647, while
    // 12.5 rounds to 13 and -3.2 has already returned 0.
    if (offset > largest) {
        return static_cast<std::int64_t>(largest);
    }
    return static_cast<std::int64_t>(std::round(offset));
}

void stepForward(PlaybackControlling& playback) { playback.stepFrame(KeyboardNavigationDirection::forward, std::nullopt); }

void stepBackward(PlaybackControlling& playback)
{
    playback.stepFrame(KeyboardNavigationDirection::backward, std::nullopt);
}

void finishContinuousScrubPosition(PlaybackControlling& playback, double position)
{
    // Calls the member of the same name, filling in the plain position purpose that
    // endKeyboardNavigation() also uses.
    playback.finishContinuousScrubPosition(position, CommittedScrubPurpose::position());
}

} // namespace orvan
