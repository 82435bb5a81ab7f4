#pragma once

#include "Platform/Threads/Scheduler.hpp"
#include "Platform/Uuid.hpp"
#include "Playback/Model/Identities/PlaybackOperationSource.hpp"
#include "Playback/Model/Positioning/CommittedScrubResult.hpp"
#include "Playback/Model/Positioning/KeyboardNavigationDirection.hpp"
#include "Playback/Model/Positioning/PercentageSeekMap.hpp"
#include "Playback/Movement/KeyboardTimeNavigation.hpp"
#include "Playback/Transport/Tracking/TrackingInteractionSession.hpp"

#include <Qt>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace orvan {

class PlaybackControlling;

// The keyboard of the player window until its full key table exists: the keys of the player's key
// table that the playback already serves, each carried out through the
// playback interface and the shared play, tracking and scrubbing operations.
//
//   Space, K        play or pause
//   comma, period   one frame back or forward; held past the hold
//                   threshold, slow continuous playback that way
//   J, L            one step slower/backward or faster/forward along the
//                   tracking ladder, repeated while held
//   Left, Right     a jump of one seek step (Shift: the long step); held
//                   past the hold threshold, continuous navigation
//   Home, End       the beginning and the end
//   0 … 9           the beginning and the tenths of the duration
//
// Held keys follow the key groups of the full table: of the keys held in
// one group (the position keys, the tracking keys) only the latest acts, and
// releasing it hands back to the one held before. There is no control strip
// or indicator to present positions on, so everything presentational is
// left out. Main thread only.
class BasicPlayerNavigation final : public PlaybackOperationSource {
public:
    BasicPlayerNavigation(std::shared_ptr<PlaybackControlling> playback, Scheduler& scheduler);
    // On whichever playback is the window's now: media replacement swaps it.
    BasicPlayerNavigation(std::function<std::shared_ptr<PlaybackControlling>()> playback, Scheduler& scheduler);
    ~BasicPlayerNavigation() override;
    BasicPlayerNavigation(const BasicPlayerNavigation&) = delete;
    BasicPlayerNavigation& operator=(const BasicPlayerNavigation&) = delete;

    // A key press or release of the window; true when the key is the
    // navigation's (the window passes other keys on). The system's own
    // repeats of a held key are consumed and do nothing.
    bool keyDown(int key, Qt::KeyboardModifiers modifiers, bool isAutoRepeat);
    bool keyUp(int key, Qt::KeyboardModifiers modifiers, bool isAutoRepeat);
    void modifiersChanged(Qt::KeyboardModifiers modifiers);
    // Whether a press of the key with these modifiers is the navigation's,
    // so that no shortcut of the same key takes it first.
    static bool takesKey(int key, Qt::KeyboardModifiers modifiers);
    // The window lost the keyboard: every held key is released.
    void cancelHeldKeys();

    // The playback's reports, installed by the window for its playback.
    void committedScrubSettled(const CommittedScrubResult& result);
    void reconcilePlaybackState();
    // The target of a held arrow navigation, else none.
    std::optional<double> logicalKeyboardPosition() const;

    // Told before every operation changes playback (the window lifts its
    // privacy shutter); asked whether a frame export runs.
    std::function<void()> onPrepareForPlaybackOperation;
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
    void finishScrubbingPresentation(double, ScrubbingPresentation) override { }
    void endTrackingOperation(bool resumePlayback) override;
    void applyTrackingSelection(const TrackingOperationSelection& selection) override;
    void showPlaybackSpeed(double) override { }

private:
    enum class Group { position,
        playback,
        trackingSpeed };
    struct Binding;
    static const Binding* binding(int key);

    bool press(const Binding& binding, Qt::KeyboardModifiers modifiers);
    void release(const Binding& binding);
    void reactivate(const Binding& binding, Qt::KeyboardModifiers modifiers);
    void scheduleRepeats(const Binding& binding, std::optional<double> threshold);

    // Arrow keys.
    void beginKeyboardTimeNavigation(KeyboardNavigationDirection direction, int key, bool isLong, bool reactivated);
    void endKeyboardTimeNavigation(std::optional<int> key);
    double seekStep(bool isLong) const;
    void installTimeNavigationCallbacks();
    // Frame keys.
    void beginKeyboardFrameNavigation(KeyboardNavigationDirection direction, int key, bool reactivated);
    void endKeyboardFrameHold(std::optional<int> key);
    void updateKeyboardFrameHold();
    void stepFrame(KeyboardNavigationDirection direction);
    // Digit and one-shot keys.
    void performKeyboardPercentageSeek(int digit);
    void seek(double position);
    // Tracking.
    void trackingKeyDeactivated();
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

    // Held keys per group in press order; the last one is active.
    std::map<Group, std::vector<int>> heldKeys_;
    std::map<int, Qt::KeyboardModifiers> heldModifiers_;
    std::map<Group, Timer> repeatTimers_;

    KeyboardTimeNavigation timeNavigation_;
    std::optional<int> activeTimeKey_;
    // The held arrow jumps by the long step (Shift).
    bool keyboardSeekIsLong_ = false;

    std::optional<int> frameKey_;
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
