/*
 * Answers position reads from the shared values and passes operations on to the log. The two reads
 * are inline and see whatever a test or another role fake of the same object last wrote to those
 * values. Besides the log, the class owns two lists of seek policies, which grow with each scrub
 * target or keyboard preview and are never emptied here.
 */
#pragma once

#include "FakePlaybackRecord.hpp"
#include "Playback/Model/Control/Interface/PlaybackPositionControlling.hpp"

#include <vector>

namespace orvan::test {

// The position role of a playback, recording every operation it receives
// (reads are not recorded). A seek moves the state's position; the scrub
// keeps its flag.
class FakePlaybackPosition : public virtual PlaybackPositionControlling, public virtual FakePlaybackRecord {
public:
    // The log reaches the record only when this class is the complete object; as part of a larger
    // fake, the most derived class initializes the virtual base and this argument goes unused.
    explicit FakePlaybackPosition(std::shared_ptr<CallLog> log = std::make_shared<CallLog>())
        : FakePlaybackRecord(std::move(log))
    {
    }

    // The policies of the scrub targets received, in order.
    std::vector<ApproximateSeekPolicy> scrubSeekPolicies;
    // The same of the keyboard navigation's previews.
    std::vector<ApproximateSeekPolicy> keyboardSeekPolicies;

    // An explicit navigation position wins over the state's, even when it is 0. With it absent and
    // the state at 30 this returns 30; with it set to 12 it returns 12.
    double navigationPosition() const override { return values.navigationPosition.value_or(values.state.position); }
    bool isScrubbing() const override { return values.isScrubbing; }

    void seek(double to, bool accurate) override;
    void seekBy(double delta) override;
    void setScrubbing(bool scrubbing) override;
    void beginScrubPositionSession() override;
    void pauseEngineForScrubbing() override;
    // Default arguments follow the static type of the call. This one applies to calls made through
    // FakePlaybackPosition, while a call through the interface takes whatever default the
    // interface declares.
    void replaceScrubPositionTarget(double target, bool evenIfDisplayed,
        std::optional<OrderedFramePresentation::Direction> presentationDirection,
        ApproximateSeekPolicy seekPolicy = ApproximateSeekPolicy::exactWithIntermediaryFrames()) override;
    void finishCommittedScrubPosition(double position, CommittedScrubPurpose purpose) override;
    void finishScrubPositionAsPaused(double position) override;
    void finishPlayingScrubPosition(double position) override;
    void finishContinuousScrubPosition(double position, CommittedScrubPurpose purpose) override;
    void resumePlayingFromPreparedPosition(double position) override;
    void resumeTrackingFromPreparedPosition(double position, double rate) override;
    void cancelScrubPositionTransaction() override;

    void beginKeyboardNavigation(KeyboardNavigationDirection direction, bool allowsAudio) override;
    void changeKeyboardNavigationDirection(KeyboardNavigationDirection direction) override;
    void previewKeyboardNavigation(double position, KeyboardNavigationDirection direction,
        ApproximateSeekPolicy seekPolicy) override;
    void endKeyboardNavigation(double position, bool resumePlayback, KeyboardNavigationRelease release) override;
    void cancelKeyboardNavigation(bool resumePlayback) override;
};

} // namespace orvan::test
