#pragma once

#include "Platform/Display/Link/DisplayLink.hpp"
#include "Platform/Threads/Scheduler.hpp"
#include "Presentation/Mode/PlayerPresentationMode.hpp"
#include "Presentation/PlayerPresentationCoordinating.hpp"
#include "Presentation/SubtitleControlAvoidance.hpp"
#include "Window/Animation/Fader.hpp"

#include <QPointF>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

class QGraphicsOpacityEffect;

namespace orvan {

class ControlsView;
class PlayerWindowController;
class TitlebarBackgroundView;

// What the coordinator asks of the desktop; a test answers for it.
struct PlayerPresentationEnvironment {
    // The application is the active one and the player window is its
    // active window.
    std::function<bool()> isAppActiveAndWindowKey;
    // Where the pointer is on the desktop.
    std::function<QPointF()> pointerLocation;
};

// Decides what of the player window shows: the control strip, the title
// strip with its backdrop, the cursor, the strip as keyboard seek indicator
// and the status line's temporary message, from pointer moves, focus, held
// keys, scrubs, media transitions, states and the user's choice to keep the
// controls hidden; with their timers. It keeps the player's own full-screen
// presentation and lifts the subtitles above the strip. It never draws:
// it sets the views' state. Every condition is read fresh when it is used;
// every timer step checks its conditions again when it fires. Main thread
// only.
class PlayerPresentationCoordinator final : public PlayerPresentationCoordinating {
public:
    explicit PlayerPresentationCoordinator(PlayerWindowController& player, PlayerPresentationEnvironment environment = {});
    ~PlayerPresentationCoordinator() override;

    // Chrome.
    void configureTitlebarBackground(QWidget& rootView) override;
    void layoutTitlebarBackground() override;
    QWidget* titlebarBackgroundView() const override;
    void applyPureWhiteWindowTitle() override;
    void applyPureWhiteWindowTitleAfterChromeUpdates() override;
    void updateFullScreenButtonAvailability() override;
    void setWindowChromeVisible(bool visible, bool animated) override;

    // States and media.
    void playbackIdentityChanged(const PlaybackState& state) override
    {
        mode_.playbackIdentityChanged(state);
        updateGlobalPointerPoll();
    }
    void controlsPlaybackStateChanged(const PlaybackState& state, bool mediaChanged,
        bool preservesControlsDuringTransition) override;
    void beginMediaTransition() override;
    void finishMediaTransition() override;
    void resetForMediaUnload() override;
    void automatedDiagnosticsVisibilityChanged() override;

    // Pointer and focus.
    void mouseMoved(bool overControls) override;
    void pointerEnteredVideo() override;
    void pointerExitedPlayer() override;
    void pointerEnteredControls() override;
    void pointerExitedControls() override;
    void globalMouseMoved() override;
    void focusGained(const QPointF& pointer) override;
    void focusLost() override;
    bool pointerIsInsidePlayer() const override { return pointerIsInsidePlayer_; }

    // The full-screen presentation.
    void toggleFullScreen() override
    {
        mode_.toggleFullScreen();
        updateGlobalPointerPoll();
    }
    void leaveForSizing() override
    {
        mode_.leaveForSizing();
        updateGlobalPointerPoll();
    }
    void forceWindowedAfterMediaClose() override
    {
        mode_.forceWindowedAfterMediaClose();
        updateGlobalPointerPoll();
    }
    void fitToCurrentScreen() override { mode_.fitToCurrentScreen(); }
    bool pointerIsEffectivelyInsidePlayer(const QPointF& point, const QWidget& window) const override
    {
        return mode_.pointerIsEffectivelyInsidePlayer(point, window);
    }

    // Controls.
    void showControls() override;
    void hideControls() override;
    void scheduleControlsHide(bool afterDiagnostics) override;
    void revealControlsAndScheduleHide() override;
    void toggleControls() override;
    void toggleTimeScale() override;
    bool areControlsVisible() const override { return areControlsVisible_; }
    ControlVisibilityPolicy controlVisibilityPolicy() const override { return controlVisibilityPolicy_; }

    // Cursor.
    void updateCursorPolicy() override;
    void showCursor() override;
    void cancelCursorTimer() override { cursorTimer_.cancel(); }
    // This coordinator has hidden the cursor and owes one unhide.
    bool isCursorHidden() const { return cursorHidden_; }

    // Keyboard seek indicator and scrubbing.
    void beginKeyboardSeekIndicatorHold() override;
    void endKeyboardSeekIndicatorHold() override;
    bool isKeyboardSeekIndicatorHeld() const override { return keyboardSeekIndicatorHoldCount_ > 0; }
    std::int64_t keyboardSeekIndicatorHoldCount() const { return keyboardSeekIndicatorHoldCount_; }
    void showKeyboardSeekIndicator(double duration) override;
    void cancelKeyboardSeekIndicator() override;
    void beginScrubbing() override;
    void finishScrubbing() override;

    void showStatus(const std::string& text, const std::optional<std::string>& symbolName) override;

    // The subtitles' lift.
    void updateSubtitleControlAvoidance(double now) override;
    void settleSubtitleControlAvoidance() override;
    double initialSubtitleOffset(const QSizeF& viewport, const std::optional<QSizeF>& videoSize) const override;
    bool incomingVideoControlsShown() const override;

    // Pending timers, for the tests of their rules.
    bool isControlsHideArmed() const { return controlsHideTimer_.isActive(); }
    bool isCursorHideArmed() const { return cursorTimer_.isActive(); }
    bool isGlobalPointerPolled() const { return globalPointerPoll_.isActive(); }

private:
    // Conditions, read fresh.
    bool mediaPresent() const;
    bool isVideoMedia() const;
    bool isAudioMedia() const;
    bool isPresentationMode() const;
    bool isInTransition() const;
    bool isAutomatedRun() const;
    bool isScrubbing() const;
    bool isAppActiveAndWindowKey() const;
    bool isInputBlocked() const;
    bool isAutomatic() const { return controlVisibilityPolicy_ == ControlVisibilityPolicy::automatic; }
    // Video, no transition, the automatic policy: what the indicator needs.
    bool keyboardSeekIndicatorGatePasses() const;
    bool pointerIsEffectivelyInside(const QPointF& point) const;
    bool pointerIsOverControlStrip(const QPointF& point) const;

    void revealForPointer(bool overControls);
    void controlsHideTimerFired(bool afterDiagnostics);
    void hideKeyboardSeekIndicatorPresentation();
    void hideCursorNow();
    void applyChromeOpacity();
    void revalidateMenus();
    // The X server tells a window of no pointer moves over other windows:
    // in the presentation of video the pointer's place is polled instead,
    // and each change is a global move.
    void updateGlobalPointerPoll();
    void pollGlobalPointer();

    ControlsView& strip() const;

    PlayerWindowController& player_;
    PlayerPresentationEnvironment environment_;
    Scheduler& scheduler_;
    QPointer<TitlebarBackgroundView> titlebarBackgroundView_;
    ControlVisibilityPolicy controlVisibilityPolicy_ = ControlVisibilityPolicy::automatic;
    bool areControlsVisible_ = false;
    bool pointerIsInsidePlayer_ = false;
    SubtitleControlAvoidance subtitleControlAvoidance_;
    bool pointerIsOverControls_ = false;
    Timer controlsHideTimer_;
    Timer keyboardSeekIndicatorHideTimer_;
    Timer statusDisplayTimer_;
    std::int64_t keyboardSeekIndicatorHoldCount_ = 0;
    Timer cursorTimer_;
    bool cursorHidden_ = false;
    Timer globalPointerPoll_;
    QPointF lastPolledPointer_;
    std::int64_t windowChromeVisibilityGeneration_ = 0;
    bool windowChromeShouldBeVisible_ = true;
    bool transitionControlsWereVisible_ = false;

    // The title strip's and backdrop's shared fade, and the effect through
    // which the title strip with its buttons takes it.
    Fader chromeOpacity_;
    DisplayLinkSubscription chromeFrames_;
    QPointer<QGraphicsOpacityEffect> titleStripOpacity_;
    // Steps posted for later hold this weakly.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);

    PlayerPresentationMode mode_;
};

} // namespace orvan
