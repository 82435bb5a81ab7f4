/*
 * Writes each position, scrub and keyboard navigation call to the log and simulates almost none of
 * its effects. Only seek() moves the stored position and only setScrubbing() changes the scrubbing
 * flag; the finish, resume and cancel calls leave both alone. A test that needs a later read to
 * reflect one of those has to set the values itself. Seek policies are left out of the text and
 * collected in two vectors instead.
 */
#include "FakePlaybackPosition.hpp"

namespace orvan::test {

namespace {

// Only a percentage purpose carries a digit into the text: digit 5 reads "percentage(5)", and an
// absent digit reads as 0.
std::string describe(const CommittedScrubPurpose& purpose)
{
    switch (purpose.kind()) {
    case CommittedScrubPurpose::Kind::percentage:
        return "percentage(" + std::to_string(purpose.digit().value_or(0)) + ")";
    case CommittedScrubPurpose::Kind::position:
        return "position";
    case CommittedScrubPurpose::Kind::gesture:
        return "gesture";
    }
    return "?";
}

// Keeps "no direction given" apart from "forward", so a test can tell an omitted direction from a
// chosen one.
std::string describe(const std::optional<OrderedFramePresentation::Direction>& direction)
{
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

void FakePlaybackPosition::seek(double to, bool accurate)
{
    // The test:: prefix selects the overloads declared in FakePlaybackRecord.hpp. Qualified lookup
    // stops at those and does not reach the helpers in the unnamed namespace above, which are
    // therefore called without the prefix.
    record("seek(to: " + test::describe(to) + ", accurate: " + test::describe(accurate) + ")");
    // Stored as given, with no clamping to a duration. If a test has set
    // values.navigationPosition, navigationPosition() keeps answering with that and not with this
    // position.
    values.state.position = to;
}

// Logged as "seek(by: -5)" for a delta of -5, which sets it apart from an absolute "seek(to:
// ...)". The stored position does not move.
void FakePlaybackPosition::seekBy(double delta) { record("seek(by: " + test::describe(delta) + ")"); }

void FakePlaybackPosition::setScrubbing(bool scrubbing)
{
    record("setScrubbing(" + test::describe(scrubbing) + ")");
    values.isScrubbing = scrubbing;
}

void FakePlaybackPosition::beginScrubPositionSession() { record("beginScrubPositionSession()"); }

void FakePlaybackPosition::pauseEngineForScrubbing() { record("pauseEngineForScrubbing()"); }

void FakePlaybackPosition::replaceScrubPositionTarget(double target, bool evenIfDisplayed,
    std::optional<OrderedFramePresentation::Direction> presentationDirection, ApproximateSeekPolicy seekPolicy)
{
    record("replaceScrubPositionTarget(" + test::describe(target) + ", evenIfDisplayed: "
        + test::describe(evenIfDisplayed) + ", presentationDirection: " + describe(presentationDirection) + ")");
    // One entry is added per call, so entry 0 belongs to the first target. clearCalls() empties
    // only the log; after it, these entries no longer line up with the logged calls.
    scrubSeekPolicies.push_back(seekPolicy);
}

// The position goes into the log only. After a seek to 10, finishing at 42 still leaves the
// state's position at 10.
void FakePlaybackPosition::finishCommittedScrubPosition(double position, CommittedScrubPurpose purpose)
{
    record("finishCommittedScrubPosition(at: " + test::describe(position) + ", purpose: " + describe(purpose) + ")");
}

void FakePlaybackPosition::finishScrubPositionAsPaused(double position)
{
    record("finishScrubPositionAsPaused(at: " + test::describe(position) + ")");
}

void FakePlaybackPosition::finishPlayingScrubPosition(double position)
{
    record("finishPlayingScrubPosition(at: " + test::describe(position) + ")");
}

void FakePlaybackPosition::finishContinuousScrubPosition(double position, CommittedScrubPurpose purpose)
{
    record("finishContinuousScrubPosition(at: " + test::describe(position) + ", purpose: " + describe(purpose)
        + ")");
}

void FakePlaybackPosition::resumePlayingFromPreparedPosition(double position)
{
    record("resumePlayingFromPreparedPosition(at: " + test::describe(position) + ")");
}

void FakePlaybackPosition::resumeTrackingFromPreparedPosition(double position, double rate)
{
    record("resumeTrackingFromPreparedPosition(at: " + test::describe(position) + ", rate: " + test::describe(rate)
        + ")");
}

void FakePlaybackPosition::cancelScrubPositionTransaction() { record("cancelScrubPositionTransaction()"); }

void FakePlaybackPosition::beginKeyboardNavigation(KeyboardNavigationDirection direction, bool allowsAudio)
{
    record("beginKeyboardNavigation(" + test::describe(direction) + ", allowsAudio: " + test::describe(allowsAudio)
        + ")");
}

void FakePlaybackPosition::changeKeyboardNavigationDirection(KeyboardNavigationDirection direction)
{
    record("changeKeyboardNavigationDirection(to: " + test::describe(direction) + ")");
}

void FakePlaybackPosition::previewKeyboardNavigation(double position, KeyboardNavigationDirection direction,
    ApproximateSeekPolicy seekPolicy)
{
    // Kept apart from the scrub policies so that a test mixing both kinds of navigation can check
    // each sequence by itself.
    keyboardSeekPolicies.push_back(seekPolicy);
    record("previewKeyboardNavigation(to: " + test::describe(position) + ", " + test::describe(direction) + ")");
}

// The release kind is the last, unlabelled part of the text: "endKeyboardNavigation(at: 12,
// resumePlayback: true, singlePress)".
void FakePlaybackPosition::endKeyboardNavigation(double position, bool resumePlayback,
    KeyboardNavigationRelease release)
{
    record("endKeyboardNavigation(at: " + test::describe(position) + ", resumePlayback: "
        + test::describe(resumePlayback) + ", " + describe(release) + ")");
}

void FakePlaybackPosition::cancelKeyboardNavigation(bool resumePlayback)
{
    record("cancelKeyboardNavigation(resumePlayback: " + test::describe(resumePlayback) + ")");
}

} // namespace orvan::test
