// The operations of the playback fake: each records its call, then either
// keeps the fake's obvious state or runs the interface's own behaviour.
#include "FakePlaybackControlling.hpp"

#include <QImage>

namespace orvan::test {

namespace {

// Called without the `test::` prefix, because a qualified lookup finds the overloads declared
// directly in the namespace and stops before it reaches this unnamed one. The other argument types
// use `test::describe`.
std::string describe(const CommittedScrubPurpose& purpose)
{
    switch (purpose.kind()) {
    case CommittedScrubPurpose::Kind::percentage:
        // A percentage purpose without a digit logs as "percentage(0)", the same text as one whose
        // digit is 0.
        return "percentage(" + std::to_string(purpose.digit().value_or(0)) + ")";
    case CommittedScrubPurpose::Kind::position:
        return "position";
    case CommittedScrubPurpose::Kind::gesture:
        return "gesture";
    }
    // Reached only if the kind holds a value outside the cases above; it also gives the function a
    // result on that path.
    return "?";
}

std::string describe(const std::optional<OrderedFramePresentation::Direction>& direction)
{
    // A missing direction gets its own text, so a test can tell it from forward, which is the
    // fallback of the line below.
    if (!direction) {
        return "nil";
    }
    return *direction == OrderedFramePresentation::Direction::backward ? "backward" : "forward";
}

std::string describe(KeyboardNavigationRelease release)
{
    return release == KeyboardNavigationRelease::singlePress ? "singlePress" : "continuousHold";
}

} // namespace

// Media lifecycle and rendering.

void FakePlaybackControlling::load(const std::filesystem::path& url, std::optional<double> position,
    double preferredSpeed, bool paused, bool isAtEnd)
{
    record("load(" + url.string() + ", at: " + test::describe(position) + ", preferredSpeed: "
        + test::describe(preferredSpeed) + ", paused: " + test::describe(paused) + ", isAtEnd: "
        + test::describe(isAtEnd) + ")");
    // Replaces the whole state, so nothing of the previous file carries over in fields not named
    // here. A file at its end that is to play starts from the beginning: position 30 with isAtEnd
    // gives 0 when not paused, but 30 when paused. A missing position gives 0.
    values.state = PlaybackState { .url = url, .position = isAtEnd && !paused ? 0 : position.value_or(0) };
    values.preferredSpeed = preferredSpeed;
    // The fake settles on paused whatever `paused` says; that argument shows up only in the log
    // and in the position above. A test that needs playing must select it afterwards. If the state
    // was paused already, no announcement is made.
    changeUserFacingState(UserFacingPlaybackState::paused);
}

void FakePlaybackControlling::setBackgroundPreloading(bool enabled)
{
    record("setBackgroundPreloading(" + test::describe(enabled) + ")");
}

void FakePlaybackControlling::setPendingLoadPaused(bool paused)
{
    record("setPendingLoadPaused(" + test::describe(paused) + ")");
}

bool FakePlaybackControlling::relocateMedia(const std::filesystem::path& from, const std::filesystem::path& to)
{
    record("relocateMedia(from: " + from.string() + ", to: " + to.string() + ")");
    // Paths compare by their text, not by the file they lead to, so another spelling of the same
    // location does not match. A mismatch leaves the state untouched, though the call is still in
    // the log.
    if (values.state.url != from) {
        return false;
    }
    values.state.url = to;
    return true;
}

void FakePlaybackControlling::unload()
{
    record("unload()");
    // Cleared before the announcement, so a callback run by the next line sees the empty state.
    // Values outside `state`, such as the preferred speed, survive an unload.
    values.state = PlaybackState {};
    changeUserFacingState(UserFacingPlaybackState::paused);
}

void FakePlaybackControlling::completePendingLoad() { record("completePendingLoad()"); }

void FakePlaybackControlling::activateVideoRenderer() { record("activateVideoRenderer()"); }

void FakePlaybackControlling::activateVideoRenderer(std::function<void()> onFirstFramePublished)
{
    // The label in the text keeps this overload apart from the one without a callback.
    record("activateVideoRenderer(onFirstFramePublished:)");
    if (usesDefaults()) {
        PlaybackControlling::activateVideoRenderer(std::move(onFirstFramePublished));
    } else if (onFirstFramePublished) {
        // Runs before the call returns, as if the first frame had appeared at once. Callers must
        // be ready for it to arrive while they are still inside activateVideoRenderer.
        onFirstFramePublished();
    }
}

void FakePlaybackControlling::presentPreparedVideoFrame() { record("presentPreparedVideoFrame()"); }

void FakePlaybackControlling::setProjectionRenderingEnabled(bool enabled)
{
    record("setProjectionRenderingEnabled(" + test::describe(enabled) + ")");
}

void FakePlaybackControlling::setColorProfileEnabled(bool enabled)
{
    record("setColorProfileEnabled(" + test::describe(enabled) + ")");
}

void FakePlaybackControlling::setControlsBackdrop(double alpha)
{
    record("setControlsBackdrop(alpha: " + test::describe(alpha) + ")");
}

ColorProfileDiagnostics FakePlaybackControlling::colorProfileDiagnostics() const
{
    return usesDefaults() ? PlaybackControlling::colorProfileDiagnostics() : values.colorProfileDiagnostics;
}

void FakePlaybackControlling::copyCurrentVideoFrame(VideoFrameCompletion completion)
{
    record("copyCurrentVideoFrame()");
    if (usesDefaults()) {
        PlaybackControlling::copyCurrentVideoFrame(std::move(completion));
    } else if (completion) {
        // Answers at once with no frame, so a caller follows its path for a missing image without
        // any rendering.
        completion(std::nullopt);
    }
}

void FakePlaybackControlling::shutdown() { record("shutdown()"); }

// Pause, seek and scrub.

void FakePlaybackControlling::selectUserFacingPlaybackState(UserFacingPlaybackState state)
{
    record("selectUserFacingPlaybackState(" + test::describe(state) + ")");
    // Moves the user-facing state alone; `values.state.isPaused` keeps its old value, unlike in
    // setPaused.
    changeUserFacingState(state);
}

void FakePlaybackControlling::setPausedInternally(bool paused)
{
    record("setPausedInternally(" + test::describe(paused) + ")");
    // The counterpart of selectUserFacingPlaybackState: the pause flag changes while the
    // user-facing state stays put and nothing is announced.
    values.state.isPaused = paused;
}

void FakePlaybackControlling::setPaused(bool paused)
{
    record("setPaused(" + test::describe(paused) + ")");
    // The announcement goes out before the flag below is written. When playing turns to paused, a
    // callback that reads `values.state.isPaused` still finds the earlier flag.
    changeUserFacingState(paused ? UserFacingPlaybackState::paused : UserFacingPlaybackState::playing);
    values.state.isPaused = paused;
}

void FakePlaybackControlling::seek(double to, bool accurate)
{
    record("seek(to: " + test::describe(to) + ", accurate: " + test::describe(accurate) + ")");
    // The position jumps to the target as given, with no clamping to a duration, and `accurate`
    // affects only the log.
    values.state.position = to;
}

// A relative seek is recorded but does not move the position: from 10, a delta of 5 leaves 10. A
// test that needs the new position must set it.
void FakePlaybackControlling::seekBy(double delta) { record("seek(by: " + test::describe(delta) + ")"); }

void FakePlaybackControlling::setScrubbing(bool scrubbing)
{
    record("setScrubbing(" + test::describe(scrubbing) + ")");
    // Under the defaults the flag stays as the test left it.
    if (!usesDefaults()) {
        values.isScrubbing = scrubbing;
    }
}

void FakePlaybackControlling::beginScrubPositionSession() { record("beginScrubPositionSession()"); }

void FakePlaybackControlling::pauseEngineForScrubbing()
{
    // Recorded before the interface's version runs, so any operation that version calls on this
    // object is logged after this entry. The other operations that hand over keep the same order.
    record("pauseEngineForScrubbing()");
    if (usesDefaults()) {
        PlaybackControlling::pauseEngineForScrubbing();
    }
}

void FakePlaybackControlling::replaceScrubPositionTarget(double target, bool evenIfDisplayed,
    std::optional<OrderedFramePresentation::Direction> presentationDirection, ApproximateSeekPolicy seekPolicy)
{
    record("replaceScrubPositionTarget(" + test::describe(target) + ", evenIfDisplayed: "
        + test::describe(evenIfDisplayed) + ", presentationDirection: " + describe(presentationDirection) + ")");
    // The policy is missing from the log text and is kept here instead. One entry is added per
    // call in both modes, so the entry at an index belongs to the replacement call with that
    // index.
    scrubSeekPolicies.push_back(seekPolicy);
    if (usesDefaults()) {
        PlaybackControlling::replaceScrubPositionTarget(target, evenIfDisplayed, presentationDirection, seekPolicy);
    }
}

void FakePlaybackControlling::finishCommittedScrubPosition(double position, CommittedScrubPurpose purpose)
{
    // The final position is logged but not written to `values.state.position`, so a later read
    // still gives the position from before the scrub unless something else moves it.
    record("finishCommittedScrubPosition(at: " + test::describe(position) + ", purpose: " + describe(purpose) + ")");
    if (usesDefaults()) {
        PlaybackControlling::finishCommittedScrubPosition(position, purpose);
    }
}

void FakePlaybackControlling::finishScrubPositionAsPaused(double position)
{
    record("finishScrubPositionAsPaused(at: " + test::describe(position) + ")");
    if (usesDefaults()) {
        PlaybackControlling::finishScrubPositionAsPaused(position);
    }
}

void FakePlaybackControlling::finishPlayingScrubPosition(double position)
{
    record("finishPlayingScrubPosition(at: " + test::describe(position) + ")");
    if (usesDefaults()) {
        PlaybackControlling::finishPlayingScrubPosition(position);
    }
}

void FakePlaybackControlling::finishContinuousScrubPosition(double position, CommittedScrubPurpose purpose)
{
    // Recorded in both modes with no handover to the interface, unlike the other finish
    // operations.
    record("finishContinuousScrubPosition(at: " + test::describe(position) + ", purpose: " + describe(purpose)
        + ")");
}

void FakePlaybackControlling::resumePlayingFromPreparedPosition(double position)
{
    record("resumePlayingFromPreparedPosition(at: " + test::describe(position) + ")");
    if (usesDefaults()) {
        PlaybackControlling::resumePlayingFromPreparedPosition(position);
    }
}

void FakePlaybackControlling::resumeTrackingFromPreparedPosition(double position, double rate)
{
    record("resumeTrackingFromPreparedPosition(at: " + test::describe(position) + ", rate: " + test::describe(rate)
        + ")");
    if (usesDefaults()) {
        PlaybackControlling::resumeTrackingFromPreparedPosition(position, rate);
    }
}

void FakePlaybackControlling::cancelScrubPositionTransaction() { record("cancelScrubPositionTransaction()"); }

// Keyboard navigation, frames, volume, speed and tracking.

void FakePlaybackControlling::beginKeyboardNavigation(KeyboardNavigationDirection direction, bool allowsAudio)
{
    record("beginKeyboardNavigation(" + test::describe(direction) + ", allowsAudio: " + test::describe(allowsAudio)
        + ")");
    if (usesDefaults()) {
        PlaybackControlling::beginKeyboardNavigation(direction, allowsAudio);
    }
}

void FakePlaybackControlling::changeKeyboardNavigationDirection(KeyboardNavigationDirection direction)
{
    record("changeKeyboardNavigationDirection(to: " + test::describe(direction) + ")");
}

void FakePlaybackControlling::previewKeyboardNavigation(double position, KeyboardNavigationDirection direction,
    ApproximateSeekPolicy seekPolicy)
{
    // The seek policy is neither logged nor stored here; it goes on only to the interface's
    // version.
    record("previewKeyboardNavigation(to: " + test::describe(position) + ", " + test::describe(direction) + ")");
    if (usesDefaults()) {
        PlaybackControlling::previewKeyboardNavigation(position, direction, seekPolicy);
    }
}

void FakePlaybackControlling::endKeyboardNavigation(double position, bool resumePlayback,
    KeyboardNavigationRelease release)
{
    // The release is logged without a label, so a full entry reads "endKeyboardNavigation(at: 4,
    // resumePlayback: true, singlePress)".
    record("endKeyboardNavigation(at: " + test::describe(position) + ", resumePlayback: "
        + test::describe(resumePlayback) + ", " + describe(release) + ")");
    if (usesDefaults()) {
        PlaybackControlling::endKeyboardNavigation(position, resumePlayback, release);
    }
}

void FakePlaybackControlling::cancelKeyboardNavigation(bool resumePlayback)
{
    record("cancelKeyboardNavigation(resumePlayback: " + test::describe(resumePlayback) + ")");
    if (usesDefaults()) {
        PlaybackControlling::cancelKeyboardNavigation(resumePlayback);
    }
}

void FakePlaybackControlling::stepFrame(KeyboardNavigationDirection direction,
    std::optional<PlaybackTracePrecisionSource> traceSource)
{
    // A step without a trace source logs "nil". The step itself moves no position and leaves
    // `values` alone.
    const std::string source = traceSource ? std::string(rawValue(*traceSource)) : "nil";
    record("stepFrame(" + test::describe(direction) + ", traceSource: " + source + ")");
}

void FakePlaybackControlling::setVolume(double volume) { record("setVolume(" + test::describe(volume) + ")"); }

void FakePlaybackControlling::setMuted(bool muted) { record("setMuted(" + test::describe(muted) + ")"); }

void FakePlaybackControlling::setSpeed(double rate)
{
    record("setSpeed(" + test::describe(rate) + ")");
    // Both speeds change together and in both modes, whereas load sets only the preferred one.
    values.preferredSpeed = rate;
    values.state.speed = rate;
}

void FakePlaybackControlling::setTrackingRate(double rate)
{
    record("setTrackingRate(" + test::describe(rate) + ")");
    if (usesDefaults()) {
        PlaybackControlling::setTrackingRate(rate);
        // The interface's version takes over entirely here, so the bookkeeping below does not run
        // on top of it.
        return;
    }
    // A zero rate ends tracking, and so does any rate while no media is loaded. With media, -2 is
    // kept as the rate and the state becomes tracking; 0 clears the rate and the state becomes
    // paused.
    const bool ends = rate == 0 || !values.state.hasMedia();
    // Written before the state change, so a callback that reacts to tracking can already read the
    // rate.
    values.state.trackingRate = ends ? std::nullopt : std::optional<double>(rate);
    changeUserFacingState(ends ? UserFacingPlaybackState::paused : UserFacingPlaybackState::tracking);
}

void FakePlaybackControlling::rebaseTracking(double position)
{
    record("rebaseTracking(to: " + test::describe(position) + ")");
    if (usesDefaults()) {
        PlaybackControlling::rebaseTracking(position);
    }
}

PlaybackPositionAuthority FakePlaybackControlling::endTracking(double position, bool resumePlayback)
{
    record("endTracking(at: " + test::describe(position) + ", resumePlayback: " + test::describe(resumePlayback)
        + ")");
    if (usesDefaults()) {
        return PlaybackControlling::endTracking(position, resumePlayback);
    }
    // Cleared first, so the announcement below never shows a finished tracking with its rate still
    // set. The position argument is logged but not stored.
    values.state.trackingRate = std::nullopt;
    changeUserFacingState(resumePlayback ? UserFacingPlaybackState::playing : UserFacingPlaybackState::paused);
    // The test picks this result beforehand through `values`; it does not depend on the arguments.
    return values.endTrackingAuthority;
}

void FakePlaybackControlling::stopTracking(bool paused)
{
    record("stopTracking(paused: " + test::describe(paused) + ")");
    // Outside the defaults this only records: the tracking rate and the user-facing state stay as
    // they were, while endTracking changes both.
    if (usesDefaults()) {
        PlaybackControlling::stopTracking(paused);
    }
}

// Anchors, tracks and subtitles.

void FakePlaybackControlling::waitForStablePlaybackAnchor(double position, Continuation<bool> completion,
    const CancellationToken& cancellation)
{
    record("waitForStablePlaybackAnchor(at: " + test::describe(position) + ")");
    if (usesDefaults()) {
        PlaybackControlling::waitForStablePlaybackAnchor(position, std::move(completion), cancellation);
    } else {
        // The wait is held until resolveStableAnchorWaits resumes it, and the cancellation token
        // is not consulted on this path. The position is not kept with it, so waits for different
        // positions all receive the same answer.
        pendingWaits_.push_back(std::move(completion));
    }
}

void FakePlaybackControlling::waitForStablePlaybackAnchor(Continuation<bool> completion,
    const CancellationToken& cancellation)
{
    record("waitForStablePlaybackAnchor()");
    if (usesDefaults()) {
        PlaybackControlling::waitForStablePlaybackAnchor(std::move(completion), cancellation);
    } else {
        // Shares the list with the overload that takes a position, so one resolve call resumes
        // both kinds in the order they were asked for.
        pendingWaits_.push_back(std::move(completion));
    }
}

void FakePlaybackControlling::refreshTrackList() { record("refreshTrackList()"); }

void FakePlaybackControlling::selectAudioTrack(std::int64_t id)
{
    // Ids go through std::to_string and appear in full, without the rounding that doubles get.
    // Selecting a track changes nothing in `values`, so reads answered from there stay as the test
    // set them.
    record("selectAudioTrack(" + std::to_string(id) + ")");
}

void FakePlaybackControlling::selectVideoTrack(std::int64_t id)
{
    record("selectVideoTrack(" + std::to_string(id) + ")");
}

void FakePlaybackControlling::selectSubtitleTrack(std::int64_t id)
{
    record("selectSubtitleTrack(" + std::to_string(id) + ")");
}

void FakePlaybackControlling::setSubtitlesVisible(bool visible)
{
    record("setSubtitlesVisible(" + test::describe(visible) + ")");
}

void FakePlaybackControlling::setSubtitleMarginOffset(double offset)
{
    record("setSubtitleMarginOffset(" + test::describe(offset) + ")");
}

void FakePlaybackControlling::prepareSubtitleMarginOffset(double offset, std::function<void()> completion)
{
    record("prepareSubtitleMarginOffset(" + test::describe(offset) + ")");
    if (usesDefaults()) {
        PlaybackControlling::prepareSubtitleMarginOffset(offset, std::move(completion));
    } else if (completion) {
        // Completes before returning, as if the margin had been prepared immediately; an empty
        // completion is skipped.
        completion();
    }
}

void FakePlaybackControlling::addSubtitle(const std::filesystem::path& url)
{
    // The path is logged in the platform's native form, so expected text written with fixed
    // separators may differ between systems.
    record("addSubtitle(" + url.string() + ")");
}

void FakePlaybackControlling::removeSubtitle(std::int64_t id) { record("removeSubtitle(" + std::to_string(id) + ")"); }

} // namespace orvan::test
