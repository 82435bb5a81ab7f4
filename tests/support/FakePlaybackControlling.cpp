/*
 * Backs the playback fake's reads, its callback slots and the text forms its log entries are built
 * from. Where a read checks usesDefaults(), it either hands over to the PlaybackControlling
 * version or answers from `values`, the same store the recorded operations write to. Setters keep
 * the latest callback and add nothing to the log. changeUserFacingState and
 * resolveStableAnchorWaits push events outward: the first announces a changed state, the second
 * resumes the waits that the operations have queued.
 */
#include "FakePlaybackControlling.hpp"

#include <sstream>

namespace orvan::test {

std::string describe(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

std::string describe(bool value) { return value ? "true" : "false"; }

std::string describe(UserFacingPlaybackState state) { return std::string(name(state)); }

std::string describe(KeyboardNavigationDirection direction)
{
    return direction == KeyboardNavigationDirection::backward ? "backward" : "forward";
}

std::string describe(const std::optional<double>& value) { return value ? describe(*value) : "nil"; }

FakePlaybackControlling::FakePlaybackControlling(Behaviour behaviour, std::shared_ptr<CallLog> log)
    : behaviour_(behaviour)
    , log_(std::move(log))
{
}

void FakePlaybackControlling::resolveStableAnchorWaits(bool reached)
{
    // The list is taken out before anything resumes, so a continuation that starts another wait
    // adds to a fresh list instead of changing the one being walked. That new wait stays pending
    // until the next call.
    auto waits = std::move(pendingWaits_);
    pendingWaits_.clear();
    for (const auto& wait : waits) {
        wait.resume(reached);
    }
}

void FakePlaybackControlling::changeUserFacingState(UserFacingPlaybackState state)
{
    // Selecting the current state again is silent, so the callback sees changes only.
    if (values.userFacingPlaybackState == state) {
        return;
    }
    // Stored before the announcement, so a callback that reads `values` already finds the new
    // state.
    values.userFacingPlaybackState = state;
    if (onUserFacingStateChange_) {
        onUserFacingStateChange_(state);
    }
}

// State and position.

double FakePlaybackControlling::navigationPosition() const
{
    if (usesDefaults()) {
        return PlaybackControlling::navigationPosition();
    }
    // A navigation position set by the test wins over the engine position. With none set, a seek
    // to 12 makes this return 12.
    return values.navigationPosition.value_or(values.state.position);
}

void FakePlaybackControlling::setLogicalNavigationPosition(LogicalNavigationPosition callback)
{
    logicalNavigationPosition_ = std::move(callback);
}

std::optional<double> FakePlaybackControlling::selectedTrackingRate() const
{
    // An unset rate also falls through to the interface, so a test opts in by filling the value.
    if (usesDefaults() || !values.selectedTrackingRate) {
        return PlaybackControlling::selectedTrackingRate();
    }
    return values.selectedTrackingRate;
}

bool FakePlaybackControlling::hasPendingFrameSteps() const
{
    return usesDefaults() ? PlaybackControlling::hasPendingFrameSteps() : values.hasPendingFrameSteps;
}

std::optional<PlaybackMovementRegime> FakePlaybackControlling::movementRegime() const
{
    return usesDefaults() ? PlaybackControlling::movementRegime() : values.movementRegime;
}

std::optional<PlaybackPlayheadPresentation> FakePlaybackControlling::playheadPresentation() const
{
    return usesDefaults() ? PlaybackControlling::playheadPresentation() : values.playheadPresentation;
}

std::optional<MediaSessionID> FakePlaybackControlling::playbackMediaSessionID() const
{
    return usesDefaults() ? PlaybackControlling::playbackMediaSessionID() : values.playbackMediaSessionID;
}

// Playhead, diagnostics and views.

void FakePlaybackControlling::setPresentedPlayhead(PresentedPlayhead callback)
{
    presentedPlayhead_ = std::move(callback);
}

void FakePlaybackControlling::setPlayheadTargetLag(PlayheadTargetLag callback)
{
    playheadTargetLag_ = std::move(callback);
}

void FakePlaybackControlling::refreshPlayheadPresentation() { record("refreshPlayheadPresentation()"); }

void FakePlaybackControlling::playheadPresented(const PresentedPlayheadSample& sample)
{
    // Only the sample's position reaches the log.
    record("playheadPresented(" + describe(sample.position) + ")");
}

PlaybackDiagnosticsSnapshot FakePlaybackControlling::playbackDiagnosticsSnapshot() const
{
    // The snapshot is optional, and testing it here is what allows the dereference below.
    if (usesDefaults() || !values.diagnosticsSnapshot) {
        return PlaybackControlling::playbackDiagnosticsSnapshot();
    }
    return *values.diagnosticsSnapshot;
}

void FakePlaybackControlling::setDiagnosticsDisplayIsRequested(DiagnosticsDisplayIsRequested callback)
{
    diagnosticsDisplayIsRequested_ = std::move(callback);
}

// Callbacks of events.

void FakePlaybackControlling::setOnUserFacingPlaybackStateChange(UserFacingStateChange callback)
{
    onUserFacingStateChange_ = std::move(callback);
}

void FakePlaybackControlling::setOnPlaybackDiagnosticsChange(DiagnosticsChange callback)
{
    onDiagnosticsChange_ = std::move(callback);
}

void FakePlaybackControlling::setOnVideoTrackFrameReady(VideoTrackFrameReady callback)
{
    onVideoTrackFrameReady_ = std::move(callback);
}

void FakePlaybackControlling::setOnStableAnchorEstablished(PositionReport callback)
{
    onStableAnchorEstablished_ = std::move(callback);
}

void FakePlaybackControlling::setOnPositionOperationSettled(PositionReport callback)
{
    onPositionOperationSettled_ = std::move(callback);
}

void FakePlaybackControlling::setOnCommittedScrubSettled(CommittedScrubSettled callback)
{
    onCommittedScrubSettled_ = std::move(callback);
}

void FakePlaybackControlling::setOnApproximateSeekResolved(ApproximateSeekResolved callback)
{
    onApproximateSeekResolved_ = std::move(callback);
}

} // namespace orvan::test
