/*
 * Keeps enough transport state for code under test to read back what it just set, and logs each
 * operation before applying it. Changes of the user-facing state go through
 * changeUserFacingState(), so a listener hears only real changes. Stable-anchor waits are queued
 * and stay unanswered until a test calls resolveStableAnchorWaits().
 */
#include "FakePlaybackTransport.hpp"

namespace orvan::test {

void FakePlaybackTransport::resolveStableAnchorWaits(bool reached)
{
    // The waits are taken out before any is resumed. A completion that starts another wait then
    // appends to the emptied member, not to the vector being looped over, and that new wait stays
    // held until the next call.
    auto waits = std::move(pendingWaits_);
    pendingWaits_.clear();
    for (const auto& wait : waits) {
        wait.resume(reached);
    }
}

std::optional<double> FakePlaybackTransport::selectedTrackingRate() const
{
    // A selected rate set by the test takes precedence, even a rate of 0; otherwise the rate from
    // setTrackingRate() shows through.
    return values.selectedTrackingRate ? values.selectedTrackingRate : values.state.trackingRate;
}

void FakePlaybackTransport::selectUserFacingPlaybackState(UserFacingPlaybackState state)
{
    record("selectUserFacingPlaybackState(" + describe(state) + ")");
    changeUserFacingState(state);
}

void FakePlaybackTransport::setPausedInternally(bool paused)
{
    record("setPausedInternally(" + describe(paused) + ")");
    // Changes the pause flag alone, so no user-facing change is announced, in contrast to
    // setPaused().
    values.state.isPaused = paused;
}

void FakePlaybackTransport::setPaused(bool paused)
{
    record("setPaused(" + describe(paused) + ")");
    changeUserFacingState(paused ? UserFacingPlaybackState::paused : UserFacingPlaybackState::playing);
    values.state.isPaused = paused;
}

void FakePlaybackTransport::stepFrame(KeyboardNavigationDirection direction,
    std::optional<PlaybackTracePrecisionSource> traceSource)
{
    const std::string source = traceSource ? std::string(rawValue(*traceSource)) : "nil";
    record("stepFrame(" + describe(direction) + ", traceSource: " + source + ")");
}

void FakePlaybackTransport::setSpeed(double rate)
{
    record("setSpeed(" + describe(rate) + ")");
    values.preferredSpeed = rate;
    values.state.speed = rate;
}

void FakePlaybackTransport::setTrackingRate(double rate)
{
    record("setTrackingRate(" + describe(rate) + ")");
    // Without media no tracking can start, so any rate ends it just as 0 does. With media loaded,
    // -2 is stored and the state becomes tracking; with none, the same call clears the rate and
    // leaves it paused.
    const bool ends = rate == 0 || !values.state.hasMedia();
    // The rate is wrapped explicitly because std::nullopt and a plain double have no common type
    // for the conditional.
    values.state.trackingRate = ends ? std::nullopt : std::optional<double>(rate);
    changeUserFacingState(ends ? UserFacingPlaybackState::paused : UserFacingPlaybackState::tracking);
}

void FakePlaybackTransport::rebaseTracking(double position) { record("rebaseTracking(to: " + describe(position) + ")"); }

PlaybackPositionAuthority FakePlaybackTransport::endTracking(double position, bool resumePlayback)
{
    record("endTracking(at: " + describe(position) + ", resumePlayback: " + describe(resumePlayback) + ")");
    values.state.trackingRate = std::nullopt;
    changeUserFacingState(resumePlayback ? UserFacingPlaybackState::playing : UserFacingPlaybackState::paused);
    // The answer is whatever the test put in the values. The position argument is only logged and
    // does not move the state.
    return values.endTrackingAuthority;
}

void FakePlaybackTransport::stopTracking(bool paused) { record("stopTracking(paused: " + describe(paused) + ")"); }

// The token is ignored: cancelling it does not remove the wait. The position appears in the log
// only, and every held wait later gets the same answer.
void FakePlaybackTransport::waitForStablePlaybackAnchor(double position, Continuation<bool> completion,
    const CancellationToken&)
{
    record("waitForStablePlaybackAnchor(at: " + describe(position) + ")");
    pendingWaits_.push_back(std::move(completion));
}

void FakePlaybackTransport::waitForStablePlaybackAnchor(Continuation<bool> completion, const CancellationToken&)
{
    record("waitForStablePlaybackAnchor()");
    pendingWaits_.push_back(std::move(completion));
}

} // namespace orvan::test
