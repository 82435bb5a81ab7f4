#pragma once

#include "Controls/Keys/PlayerKeyBindingRouter.hpp"
#include "Controls/Navigation/PlayerNavigationCoordinating.hpp"
#include "Diagnostics/Trace/Semantic/Precision/PlaybackTracePrecisionSource.hpp"
#include "Platform/Threads/Scheduler.hpp"
#include "Platform/Uuid.hpp"
#include "Playback/Model/Positioning/ApproximateSeekPolicy.hpp"
#include "Playback/Model/Positioning/PercentageSeekMap.hpp"
#include "Playback/Movement/KeyboardTimeNavigation.hpp"
#include "Playback/Transport/Tracking/TrackingInteractionSession.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvan {

class ControlsView;
class PlayerWindowController;

// A jump's presentation held at its origin until the engine says where the
// jump landed: a digit's (oneShot) or an arrow's (keyboard).
struct DeferredPositionPresentation {
    enum class Kind { oneShot,
        keyboard };
    Kind kind = Kind::keyboard;
    double origin = 0;
    double idealTarget = 0;
    bool operator==(const DeferredPositionPresentation&) const = default;
};

// Whether scrub-style seeks open and close a media-history seek transaction.
enum class PositionHistoryDisposition { record,
    suppress };

// The window's navigation: the position, frame and tracking keys, the menu
// seeks and steps, mouse scrubbing on the strip, the precision label's
// frame numbers and speeds, and the one operation source through which
// every play, pause, speed, tracking and scrubbing operation of the window
// runs. It drives the playback only through its interface and the shared
// operations, and reaches the strip, the presentation, the history and the
// clicks through the window controller, which owns it. Its timers and its
// time navigation are members, so none calls back once it is gone. Main
// thread only.
class PlayerNavigationCoordinator final : public PlayerNavigationCoordinating {
public:
    PlayerNavigationCoordinator(PlayerWindowController& player, std::function<double()> clock);
    static std::shared_ptr<PlayerNavigationCoordinating> make(PlayerWindowController& player);
    PlayerNavigationCoordinator(const PlayerNavigationCoordinator&) = delete;
    PlayerNavigationCoordinator& operator=(const PlayerNavigationCoordinator&) = delete;

    PlayerKeyBindingRouter& keyBindingRouter() override { return keyBindingRouter_; }

    // Seeking.
    void beginKeyboardTimeNavigation(KeyboardNavigationDirection direction, std::uint16_t keyCode,
        KeyModifierFlags modifiers, double holdThreshold) override;
    void reactivateKeyboardTimeNavigation(KeyboardNavigationDirection direction, std::uint16_t keyCode,
        KeyModifierFlags modifiers) override;
    void endKeyboardTimeNavigation(std::optional<std::uint16_t> keyCode) override;
    void handleTimeNavigationModifierChange(KeyModifierFlags modifiers) override;
    void performKeyboardPercentageSeek(int digit) override;
    void seek(double to, bool recordsHistory, std::optional<std::int64_t> videoTrackID) override;
    void seekRelative(double offset) override;
    double seekStep(bool isLong) const override;
    std::string seekMenuTitle(std::string_view direction, bool isLong) const override;
    void committedScrubSettled(const CommittedScrubResult& result) override;
    void approximateSeekResolved(const ApproximateSeekResolution& resolution) override;
    std::optional<double> logicalKeyboardPosition() const override;
    bool isTimeNavigationHeld() const override { return activeTimeNavigationKeyCode_.has_value(); }
    bool isPositionPresentationSettled() const override;
    KeyboardContinuousMotion* keyboardTimeNavigationMotion() override { return keyboardTimeNavigation_.motion(); }
    void cancelKeyboardNavigation() override;
    void mediaChanged() override;
    void invalidateDelayedPlaybackRestoration() override;

    // Frame keys and the precision label.
    void beginKeyboardFrameNavigation(KeyboardNavigationDirection direction, std::uint16_t keyCode) override;
    void reactivateKeyboardFrameNavigation(KeyboardNavigationDirection direction, std::uint16_t keyCode) override;
    void endKeyboardFrameHold(std::optional<std::uint16_t> keyCode) override;
    void updateKeyboardFrameHold() override;
    void stepFrame(KeyboardNavigationDirection direction) override;
    void presentedFrameChanged() override;
    bool isFrameNavigationHeld() const override { return activeFrameNavigationKeyCode_.has_value(); }

    // Tracking keys and mouse scrubbing.
    void trackingKeyDeactivated() override;
    void reconcilePlaybackState() override;
    void updateMouseScrubbing(double position, std::optional<OrderedFramePresentation::Direction> direction) override;
    void finishMouseScrubbing(std::optional<double> position) override;

    // PlaybackOperationSource.
    std::shared_ptr<PlaybackControlling> playback() const override;
    bool isExportingFrame() const override;
    std::optional<double> currentTrackingRate() const override { return trackingSession_.selectedRate(); }
    Uuid playbackInteractionID() const override { return playbackInteractionID_; }
    void prepareForPlaybackOperation() override;
    void beginScrubbingPresentation(ScrubbingPresentation presentation) override;
    void presentOneShotScrubbingPosition(double from, double to) override;
    void finishScrubbingPresentation(double position, ScrubbingPresentation presentation) override;
    void endTrackingOperation(bool resumePlayback) override;
    void applyTrackingSelection(const TrackingOperationSelection& selection) override;
    void showPlaybackSpeed(double speed) override;

private:
    // The frame number last shown by a step, of one media and its count.
    struct DisplayedFrameCursor {
        std::filesystem::path url;
        std::int64_t number = 0;
        std::int64_t count = 0;
    };

    // A delay or interval from the policy: not a number or negative counts as none.
    static double intervalFromPolicy(double seconds);
    ControlsView& strip() const;
    bool mediaIsTransitioning() const;
    // A new interaction: what was captured before it is stale, and a
    // pending click toggle must not fire after the user navigated.
    void beginInteraction();
    // The same, for an operation that moves the playhead.
    void beginPositionInteraction();
    UserFacingPlaybackState userFacingState() const;
    bool isPaused() const { return userFacingState() == UserFacingPlaybackState::paused; }

    // Seeking.
    void installTimeNavigationCallbacks();
    bool canBeginTimeNavigation() const;
    KeyboardTimeNavigation::Press timeNavigationPress(double from, double base, KeyboardNavigationDirection direction,
        double step, double holdThreshold, bool submitsInitialTarget) const;
    double activateArrowKey(std::uint16_t keyCode, KeyModifierFlags modifiers);
    void takeKeyboardSeekPresentation();
    ApproximateSeekPolicy keyboardSeekPolicy(double target, bool isContinuous) const;
    bool isKeyboardDeferralPendingFor(double target) const;
    void beginDeferredPositionPresentation(const DeferredPositionPresentation& presentation);
    void resolveDeferredPositionPresentation(double position);
    void releaseDeferredKeyboardPresentation(double position);
    void dropDeferredPositionPresentation();

    // Frames and the precision label.
    void showFrameNumber(KeyboardNavigationDirection stepping);
    void showCurrentFrameNumber();
    void presentSteppedFrame(const std::filesystem::path& url, std::int64_t number, std::int64_t count);
    void updateContinuousFramePresentation();
    void followActivePositionInteractionIfNeeded();
    void framePositionWillChange();
    void schedulePrecisionExpiration();
    static double precisionDisplayTimeout();
    PlaybackTracePrecisionSource frameNavigationTraceSource() const;
    double continuousFrameRate(KeyboardNavigationDirection direction) const;

    // Tracking.
    std::optional<double> readTrackingRate() const;
    void setTrackingRate(double rate);
    void finishTracking(double position, bool resumePlayback);
    void beginTrackingPresentationIfNeeded();
    void finishTrackingPresentation();
    void trackingSnapped(double position, const KeyboardTrackingSnap& snap);
    void cancelTracking();

    PlayerWindowController& player_;
    std::function<double()> clock_;
    PlayerKeyBindingRouter keyBindingRouter_;
    KeyboardTimeNavigation keyboardTimeNavigation_;
    TrackingInteractionSession trackingSession_;
    std::optional<std::uint16_t> activeTimeNavigationKeyCode_;
    std::optional<std::uint16_t> activeFrameNavigationKeyCode_;
    std::optional<KeyboardNavigationDirection> activeFrameNavigationDirection_;
    std::optional<double> activeFrameNavigationHoldThreshold_;
    std::optional<double> frameHoldBeganAt_;
    bool frameHoldUsesTracking_ = false;
    bool trackingKeepsSeekIndicator_ = false;
    PositionHistoryDisposition positionHistoryDisposition_ = PositionHistoryDisposition::record;
    Timer precisionDisplayTimer_;
    std::optional<DisplayedFrameCursor> displayedFrameCursor_;
    PercentageSeekMap percentageSeekMap_;
    bool keyboardSeekIsLong_ = false;
    std::optional<DeferredPositionPresentation> deferredPositionPresentation_;
    Timer deferredPositionPresentationTimer_;
    Uuid playbackInteractionID_;
};

} // namespace orvan
