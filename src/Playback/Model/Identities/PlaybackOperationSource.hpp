#pragma once

#include "Platform/Uuid.hpp"
#include "Playback/Model/Positioning/ScrubbingPresentation.hpp"
#include "Playback/Model/TrackingOperationSelection.hpp"

#include <memory>
#include <optional>

namespace orvan {

class PlaybackControlling;

// What the play, pause, speed, tracking and scrubbing operations reach a
// playback through from the interface side, so that keys, menus, clicks,
// media replacement and the automated diagnostics all run the same guards
// in the same order. The window's navigation coordinator is the one
// implementation. A restore of a cancelled toggle watches the source through
// a std::weak_ptr, so sources that may be restored to live in a shared_ptr.
class PlaybackOperationSource {
public:
    virtual ~PlaybackOperationSource() = default;

    // The playback the operations drive; the operations treat a null one as
    // no media.
    virtual std::shared_ptr<PlaybackControlling> playback() const = 0;
    // While a single-frame export runs, every operation does nothing.
    virtual bool isExportingFrame() const = 0;
    // The rate the tracking ladder steps from; absent when none is in effect.
    virtual std::optional<double> currentTrackingRate() const = 0;
    // The latest playback interaction; replaced by every
    // prepareForPlaybackOperation().
    virtual Uuid playbackInteractionID() const = 0;

    // Called by every operation right before it changes playback: starts a
    // new interaction and drops the interface state the operation supersedes.
    virtual void prepareForPlaybackOperation() = 0;
    virtual void beginScrubbingPresentation(ScrubbingPresentation presentation) = 0;
    // One animated jump of the displayed position, in seconds.
    virtual void presentOneShotScrubbingPosition(double from, double to) = 0;
    virtual void finishScrubbingPresentation(double position, ScrubbingPresentation presentation) = 0;
    // Ends the tracking interaction, resuming ordinary playback or staying paused.
    virtual void endTrackingOperation(bool resumePlayback) = 0;
    virtual void applyTrackingSelection(const TrackingOperationSelection& selection) = 0;
    virtual void showPlaybackSpeed(double speed) = 0;
};

} // namespace orvan
