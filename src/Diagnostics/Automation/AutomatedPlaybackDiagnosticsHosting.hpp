#pragma once

#include "Diagnostics/Automation/AutomatedPlaybackDiagnosticAction.hpp"
#include "Playback/Model/State/Movement/OrderedFramePresentation.hpp"

#include <memory>
#include <optional>

namespace orvan {

class PlaybackControlling;

// What the player window offers the automated diagnostics, which never reach
// the window otherwise. Used on the main thread only; the coordinator holds
// it weakly, so a run ends quietly once the window is gone.
class AutomatedPlaybackDiagnosticsHosting {
public:
    virtual ~AutomatedPlaybackDiagnosticsHosting() = default;

    // The playback a run drives: another object after the media is replaced.
    virtual std::shared_ptr<PlaybackControlling> automatedPlayback() const = 0;
    virtual bool automatedMediaIsReplacing() const = 0;
    // Playing or tracking: the user would expect movement.
    virtual bool automatedExpectedToBePlaying() const = 0;
    // What the window shows of the position has caught up with a paused
    // playback: nothing pending, and the strip has drawn the paused anchor.
    virtual bool automatedPositionPresentationIsSettled() const = 0;
    // After every progress change, and at the start and end of a run.
    virtual void automatedDiagnosticsProgressDidChange() = 0;
    // A speed that matches none of the normal choices is ignored.
    virtual void automatedSelectNormalSpeed(double speed) = 0;
    virtual void automatedPlay() = 0;
    virtual void automatedPause() = 0;
    virtual void automatedSeek(double to) = 0;
    virtual void automatedStep(AutomatedPlaybackDiagnosticDirection direction) = 0;
    virtual void automatedSelectTrackingRate(double rate) = 0;
    virtual void automatedEndTracking(bool resumePlayback) = 0;
    virtual void automatedBeginScrub() = 0;
    virtual void automatedUpdateScrub(double to, std::optional<OrderedFramePresentation::Direction> direction) = 0;
    virtual void automatedEndScrub(double at) = 0;
    // Clears competing interactions before keyboard time navigation.
    virtual void automatedPrepareForPositionMovement() = 0;
};

} // namespace orvan
