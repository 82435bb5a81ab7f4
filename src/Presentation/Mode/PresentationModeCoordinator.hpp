/*
 * Joins the full-screen mode and another presentation coordinator behind the one interface that
 * both callers and the wrapped coordinator share. Full-screen commands, the pointer test and
 * changes of playback identity go to the mode; the other calls pass on unchanged. The mode was
 * given the wrapped coordinator, not this object, so its own requests for title strip and cursor
 * go straight there without coming back through these overrides.
 */
#pragma once

#include "Presentation/Mode/PlayerPresentationMode.hpp"
#include "Presentation/PlayerPresentationCoordinating.hpp"

#include <memory>

namespace orvan {

// The window's presentation: the full-screen presentation mode over the
// coordinator that keeps the controls, the cursor and the title strip,
// which it asks for them and which serves everything else.
class PresentationModeCoordinator final : public PlayerPresentationCoordinating {
public:
    // The coordinator passed in must not be null: it is dereferenced while the members are being
    // built. The player is kept by reference in the mode and has to outlive this object.
    PresentationModeCoordinator(PlayerWindowController& player, std::unique_ptr<PlayerPresentationCoordinating> chrome);

    void configureTitlebarBackground(QWidget& rootView) override { chrome_->configureTitlebarBackground(rootView); }
    void layoutTitlebarBackground() override { chrome_->layoutTitlebarBackground(); }
    QWidget* titlebarBackgroundView() const override { return chrome_->titlebarBackgroundView(); }
    void applyPureWhiteWindowTitle() override { chrome_->applyPureWhiteWindowTitle(); }
    void applyPureWhiteWindowTitleAfterChromeUpdates() override { chrome_->applyPureWhiteWindowTitleAfterChromeUpdates(); }
    void updateFullScreenButtonAvailability() override { chrome_->updateFullScreenButtonAvailability(); }
    // The wrapped coordinator's own version is not called from here. The mode reaches it through
    // the button update and, when a sound file ends the presentation, through the calls made on
    // leaving.
    void playbackIdentityChanged(const PlaybackState& state) override { mode_.playbackIdentityChanged(state); }
    void controlsPlaybackStateChanged(const PlaybackState& state, bool mediaChanged,
        bool preservesControlsDuringTransition) override
    {
        chrome_->controlsPlaybackStateChanged(state, mediaChanged, preservesControlsDuringTransition);
    }
    void mouseMoved(bool overControls) override { chrome_->mouseMoved(overControls); }
    void pointerEnteredVideo() override { chrome_->pointerEnteredVideo(); }
    void pointerExitedPlayer() override { chrome_->pointerExitedPlayer(); }
    void pointerEnteredControls() override { chrome_->pointerEnteredControls(); }
    void pointerExitedControls() override { chrome_->pointerExitedControls(); }

    // The wrapped coordinator has these full-screen methods too, but calls made through this class
    // do not reach them.
    void toggleFullScreen() override { mode_.toggleFullScreen(); }
    void leaveForSizing() override { mode_.leaveForSizing(); }
    void forceWindowedAfterMediaClose() override { mode_.forceWindowedAfterMediaClose(); }
    void fitToCurrentScreen() override { mode_.fitToCurrentScreen(); }
    bool pointerIsEffectivelyInsidePlayer(const QPointF& point, const QWidget& window) const override
    {
        return mode_.pointerIsEffectivelyInsidePlayer(point, window);
    }

    void setWindowChromeVisible(bool visible, bool animated) override { chrome_->setWindowChromeVisible(visible, animated); }
    bool areControlsVisible() const override { return chrome_->areControlsVisible(); }
    void updateCursorPolicy() override { chrome_->updateCursorPolicy(); }
    void showCursor() override { chrome_->showCursor(); }
    void cancelCursorTimer() override { chrome_->cancelCursorTimer(); }

    void updateSubtitleControlAvoidance(double now) override { chrome_->updateSubtitleControlAvoidance(now); }
    ControlVisibilityPolicy controlVisibilityPolicy() const override { return chrome_->controlVisibilityPolicy(); }
    void showStatus(const std::string& text, const std::optional<std::string>& symbolName) override
    {
        chrome_->showStatus(text, symbolName);
    }
    void beginMediaTransition() override { chrome_->beginMediaTransition(); }
    void finishMediaTransition() override { chrome_->finishMediaTransition(); }
    double initialSubtitleOffset(const QSizeF& viewport, const std::optional<QSizeF>& videoSize) const override
    {
        return chrome_->initialSubtitleOffset(viewport, videoSize);
    }
    void settleSubtitleControlAvoidance() override { chrome_->settleSubtitleControlAvoidance(); }

private:
    // Must stay declared before mode_: members are built in this order and destroyed in reverse,
    // so the reference held by mode_ is valid for its whole life.
    std::unique_ptr<PlayerPresentationCoordinating> chrome_;
    PlayerPresentationMode mode_;
};

} // namespace orvan
