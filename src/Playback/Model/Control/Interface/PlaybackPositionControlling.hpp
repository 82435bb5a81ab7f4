#pragma once

#include "Playback/Model/Positioning/ApproximateSeekPolicy.hpp"
#include "Playback/Model/Positioning/CommittedScrubPurpose.hpp"
#include "Playback/Model/Positioning/KeyboardNavigationDirection.hpp"
#include "Playback/Model/Positioning/KeyboardNavigationRelease.hpp"
#include "Playback/Model/State/Movement/OrderedFramePresentation.hpp"

#include <optional>

namespace orvan {

// The position role of a playback: where navigation starts, seeks, the
// interactive scrub and held-key navigation. Scrubs and held-key navigation
// run in sessions: begin, move the target any number of times, then finish
// or cancel. Main thread only; see PlaybackControlling for the whole
// interface.
class PlaybackPositionControlling {
public:
    virtual ~PlaybackPositionControlling() = default;

    // Where relative seeks and navigation start: the implementation's
    // projection of its transport and movement, not the raw engine position.
    virtual double navigationPosition() const = 0;
    virtual bool isScrubbing() const = 0;

    virtual void seek(double to, bool accurate) = 0;
    virtual void seekBy(double delta) = 0;

    virtual void setScrubbing(bool scrubbing) = 0;
    virtual void beginScrubPositionSession() = 0;
    virtual void pauseEngineForScrubbing() = 0;
    // Callers that name no policy get exact targets with frames on the way;
    // evenIfDisplayed is false unless a caller has a reason.
    virtual void replaceScrubPositionTarget(double target, bool evenIfDisplayed,
        std::optional<OrderedFramePresentation::Direction> presentationDirection,
        ApproximateSeekPolicy seekPolicy = ApproximateSeekPolicy::exactWithIntermediaryFrames())
        = 0;
    virtual void finishCommittedScrubPosition(double position, CommittedScrubPurpose purpose) = 0;
    virtual void finishScrubPositionAsPaused(double position) = 0;
    virtual void finishPlayingScrubPosition(double position) = 0;
    virtual void finishContinuousScrubPosition(double position, CommittedScrubPurpose purpose) = 0;
    virtual void resumePlayingFromPreparedPosition(double position) = 0;
    virtual void resumeTrackingFromPreparedPosition(double position, double rate) = 0;
    virtual void cancelScrubPositionTransaction() = 0;

    virtual void beginKeyboardNavigation(KeyboardNavigationDirection direction, bool allowsAudio) = 0;
    virtual void changeKeyboardNavigationDirection(KeyboardNavigationDirection direction) = 0;
    virtual void previewKeyboardNavigation(double position, KeyboardNavigationDirection direction,
        ApproximateSeekPolicy seekPolicy)
        = 0;
    virtual void endKeyboardNavigation(double position, bool resumePlayback, KeyboardNavigationRelease release) = 0;
    virtual void cancelKeyboardNavigation(bool resumePlayback) = 0;
};

// A convenience that always runs as written, through the member.
inline void finishContinuousScrubPosition(PlaybackPositionControlling& playback, double position)
{
    playback.finishContinuousScrubPosition(position, CommittedScrubPurpose::position());
}

} // namespace orvan
