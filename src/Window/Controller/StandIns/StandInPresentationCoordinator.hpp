#pragma once

#include "Presentation/PlayerPresentationCoordinating.hpp"

namespace orvan {

class PlayerWindowController;
class TitlebarBackgroundView;

// A presentation that keeps the strip up, for windows whose tests need it
// to stay (the program makes the real one): the strip, with the title
// strip's backdrop, shows while media is loaded; messages go to the status
// line; the cursor always shows; no full screen.
class StandInPresentationCoordinator final : public PlayerPresentationCoordinating {
public:
    explicit StandInPresentationCoordinator(PlayerWindowController& player);

    void configureTitlebarBackground(QWidget& rootView) override;
    void layoutTitlebarBackground() override;
    QWidget* titlebarBackgroundView() const override;
    void applyPureWhiteWindowTitle() override { }
    void applyPureWhiteWindowTitleAfterChromeUpdates() override { }
    // The zoom button is offered for video media.
    void updateFullScreenButtonAvailability() override;
    void playbackIdentityChanged(const PlaybackState&) override { }
    void controlsPlaybackStateChanged(const PlaybackState& state, bool mediaChanged,
        bool preservesControlsDuringTransition) override;
    void mouseMoved(bool) override { }
    void pointerEnteredVideo() override { }
    void pointerExitedPlayer() override { }
    void pointerEnteredControls() override { }
    void pointerExitedControls() override { }
    void toggleFullScreen() override { }
    void leaveForSizing() override { }
    void forceWindowedAfterMediaClose() override { }
    void fitToCurrentScreen() override { }
    bool pointerIsEffectivelyInsidePlayer(const QPointF& point, const QWidget& window) const override;
    // The title strip, with its backdrop while media is loaded; nothing of
    // it in the borderless window.
    void setWindowChromeVisible(bool visible, bool animated) override;
    bool areControlsVisible() const override;
    void updateCursorPolicy() override { }
    void showCursor() override { }
    void cancelCursorTimer() override { }
    void updateSubtitleControlAvoidance(double) override { }
    ControlVisibilityPolicy controlVisibilityPolicy() const override { return ControlVisibilityPolicy::automatic; }
    void showStatus(const std::string& text, const std::optional<std::string>& symbolName) override;
    // The strip shows while media is loaded, transition or not; no lift.
    void beginMediaTransition() override { }
    void finishMediaTransition() override { }
    double initialSubtitleOffset(const QSizeF&, const std::optional<QSizeF>&) const override { return 0; }
    void settleSubtitleControlAvoidance() override { }

    // Controls, cursor and indicator, media transitions and the lift.
    void showControls() override { }
    void hideControls() override { }
    void scheduleControlsHide(bool) override { }
    void revealControlsAndScheduleHide() override { }
    void toggleControls() override { }
    void toggleTimeScale() override { }
    bool pointerIsInsidePlayer() const override { return false; }
    void globalMouseMoved() override { }
    void focusGained(const QPointF&) override { }
    void focusLost() override { }
    void beginKeyboardSeekIndicatorHold() override { }
    void endKeyboardSeekIndicatorHold() override { }
    bool isKeyboardSeekIndicatorHeld() const override { return false; }
    void showKeyboardSeekIndicator(double) override { }
    void cancelKeyboardSeekIndicator() override { }
    void beginScrubbing() override { }
    void finishScrubbing() override { }
    void resetForMediaUnload() override { }
    void automatedDiagnosticsVisibilityChanged() override { }
    bool incomingVideoControlsShown() const override { return true; }

private:
    PlayerWindowController& player_;
    TitlebarBackgroundView* titlebarBackground_ = nullptr;
};

} // namespace orvan
