#pragma once

#include "Platform/Threads/Scheduler.hpp"
#include "Platform/Uuid.hpp"
#include "Playback/Model/Identities/PlaybackOperationSource.hpp"
#include "Playback/Model/Positioning/CommittedScrubResult.hpp"
#include "Playback/Model/Positioning/KeyboardNavigationDirection.hpp"
#include "Playback/Model/Positioning/PercentageSeekMap.hpp"
#include "Playback/Movement/KeyboardTimeNavigation.hpp"
#include "Playback/Transport/Tracking/TrackingInteractionSession.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace orvan {

class PlaybackControlling;

// What the player's keys do until the full navigation exists: the seek,
// frame-hold, percentage and tracking operations that the key table's
// closures call, each carried out through the playback interface and the
// shared play, tracking and scrubbing operations.
//
//   Left, Right     a jump of one seek step (Shift: the long step); held
//                   past the hold threshold, continuous navigation
//   comma, period   one frame back or forward; held past the hold
//                   threshold, slow continuous playback that way
//   0 … 9           the beginning and the tenths of the duration
//   J, L            tracking steps (the shared tracking operations), and the
//                   end of a tracking key's hold
//
// There is no control strip or indicator to present positions on, so
// everything presentational is left out. Main thread only.
class BasicPlayerNavigation final : public PlaybackOperationSource {
public:
    BasicPlayerNavigation(std::shared_ptr<PlaybackControlling> playback, Scheduler& scheduler);
    // On whichever playback is the window's now: media replacement swaps it.
    BasicPlayerNavigation(std::function<std::shared_ptr<PlaybackControlling>()> playback, Scheduler& scheduler);
    ~BasicPlayerNavigation() override;
    BasicPlayerNavigation(const BasicPlayerNavigation&) = delete;
    BasicPlayerNavigation& operator=(const BasicPlayerNavigation&) = delete;

    // Asked whether a tracking key is held, so that a snap to a pause or
    // to ordinary playback is kept for the key's next step.
    void setTrackingKeyIsHeld(std::function<bool()> query) { trackingKeyIsHeld_ = std::move(query); }

    // The keys' operations. A key code names the key that began a held
    // navigation; an end with none ends whichever runs.
    void beginKeyboardTimeNavigation(KeyboardNavigationDirection direction, std::uint16_t keyCode, bool isLong,
        double holdThreshold, bool reactivated);
    void endKeyboardTimeNavigation(std::optional<std::uint16_t> keyCode);
    void timeNavigationModifiersChanged(bool isLong);
    void beginKeyboardFrameNavigation(KeyboardNavigationDirection direction, std::uint16_t keyCode, bool reactivated);
    void endKeyboardFrameHold(std::optional<std::uint16_t> keyCode);
    void performKeyboardPercentageSeek(int digit);
    void trackingKeyDeactivated();

    // The playback's reports, installed by the window for its playback.
    void committedScrubSettled(const CommittedScrubResult& result);
    void reconcilePlaybackState();
    // The target of a held arrow navigation, else none.
    std::optional<double> logicalKeyboardPosition() const;

    // Told before every operation changes playback (the window lifts its
    // privacy shutter); asked whether a frame export runs.
    std::function<void()> onPrepareForPlaybackOperation;
    // A scrub's presentation began and finished: the window keeps its
    // controls up meanwhile.
    std::function<void()> onScrubbingPresentationBegan;
    std::function<void()> onScrubbingPresentationFinished;
    void setIsExportingFrame(std::function<bool()> query) { isExportingFrame_ = std::move(query); }

    bool isTimeNavigationHeld() const { return activeTimeKey_.has_value(); }
    bool isFrameNavigationHeld() const { return frameKey_.has_value(); }

    // PlaybackOperationSource.
    std::shared_ptr<PlaybackControlling> playback() const override { return playback_(); }
    bool isExportingFrame() const override { return isExportingFrame_ && isExportingFrame_(); }
    std::optional<double> currentTrackingRate() const override;
    Uuid playbackInteractionID() const override { return interactionID_; }
    void prepareForPlaybackOperation() override;
    // A new interaction, with nothing else: what was taken before is stale.
    void renewInteraction() { interactionID_ = Uuid::random(); }
    void beginScrubbingPresentation(ScrubbingPresentation presentation) override;
    void presentOneShotScrubbingPosition(double, double) override { }
    void finishScrubbingPresentation(double, ScrubbingPresentation) override
    {
        if (onScrubbingPresentationFinished)
            onScrubbingPresentationFinished();
    }
    void endTrackingOperation(bool resumePlayback) override;
    void applyTrackingSelection(const TrackingOperationSelection& selection) override;
    void showPlaybackSpeed(double) override { }

private:
    // Arrow keys.
    double seekStep(bool isLong) const;
    void installTimeNavigationCallbacks();
    // Frame keys.
    void updateKeyboardFrameHold();
    // The frame key's hold threshold, from the key table.
    double frameHoldThreshold() const;
    void stepFrame(KeyboardNavigationDirection direction);
    // Tracking.
    void setTrackingRate(double rate);
    void finishTracking(double position, bool resumePlayback);

    // The display tick of held motions: runs while an arrow motion or a
    // frame hold is live.
    void update();
    void keepUpdating();

    std::function<std::shared_ptr<PlaybackControlling>()> playback_;
    Scheduler& scheduler_;
    std::function<bool()> isExportingFrame_;
    Uuid interactionID_;

    std::function<bool()> trackingKeyIsHeld_;

    KeyboardTimeNavigation timeNavigation_;
    std::optional<std::uint16_t> activeTimeKey_;
    // The held arrow jumps by the long step (Shift).
    bool keyboardSeekIsLong_ = false;

    std::optional<std::uint16_t> frameKey_;
    KeyboardNavigationDirection frameDirection_ = KeyboardNavigationDirection::forward;
    double frameHoldBeganAt_ = 0;
    bool frameHoldUsesTracking_ = false;

    TrackingInteractionSession trackingSession_;
    // A tracking interaction runs (from its first selection to its end).
    bool trackingInteractionActive_ = false;

    PercentageSeekMap percentageSeekMap_;
    Timer updateTimer_;
};

} // namespace orvan
