#pragma once

#include "Controls/ControlVisibilityPolicy.hpp"
#include "Playback/Model/PlaybackState.hpp"

#include <QSizeF>

#include <optional>
#include <string>

class QPointF;
class QWidget;

namespace orvan {

// The window's controls, cursor and chrome, and its own full-screen
// presentation. Main thread only.
class PlayerPresentationCoordinating {
public:
    virtual ~PlayerPresentationCoordinating() = default;

    // The backdrop behind the title strip: made in the root view, placed at
    // its top.
    virtual void configureTitlebarBackground(QWidget& rootView) = 0;
    virtual void layoutTitlebarBackground() = 0;
    virtual QWidget* titlebarBackgroundView() const = 0;

    // The window's title drawn white, now and once the chrome has updated.
    virtual void applyPureWhiteWindowTitle() = 0;
    virtual void applyPureWhiteWindowTitleAfterChromeUpdates() = 0;
    // The zoom button is offered for video only.
    virtual void updateFullScreenButtonAvailability() = 0;

    // Each published state: what the presentation mode and the controls make of it.
    virtual void playbackIdentityChanged(const PlaybackState& state) = 0;
    virtual void controlsPlaybackStateChanged(const PlaybackState& state, bool mediaChanged,
        bool preservesControlsDuringTransition)
        = 0;

    // Pointer input over the video and the strip.
    virtual void mouseMoved(bool overControls) = 0;
    virtual void pointerEnteredVideo() = 0;
    virtual void pointerExitedPlayer() = 0;
    virtual void pointerEnteredControls() = 0;
    virtual void pointerExitedControls() = 0;

    // The full-screen presentation: entered and left by one toggle, for
    // video only; left without restoring the frame before a size command
    // sets one; left for good when the media closes.
    virtual void toggleFullScreen() = 0;
    virtual void leaveForSizing() = 0;
    virtual void forceWindowedAfterMediaClose() = 0;
    // The screens changed: the presentation keeps to its screen.
    virtual void fitToCurrentScreen() = 0;
    // Whether a point of the desktop counts as over the player: in the
    // presentation the screen's side edges count as outside, except beside
    // the strip and in the top band.
    virtual bool pointerIsEffectivelyInsidePlayer(const QPointF& point, const QWidget& window) const = 0;

    // The title strip shown or hidden, at once or fading.
    virtual void setWindowChromeVisible(bool visible, bool animated) = 0;
    // The controls count as shown.
    virtual bool areControlsVisible() const = 0;
    // The cursor shown, and hidden again after its delay where the
    // presentation asks for it; the pending hide dropped.
    virtual void updateCursorPolicy() = 0;
    virtual void showCursor() = 0;
    virtual void cancelCursorTimer() = 0;
    // The display tick's step of the subtitles' lift.
    virtual void updateSubtitleControlAvoidance(double now) = 0;
    virtual ControlVisibilityPolicy controlVisibilityPolicy() const = 0;
    // A temporary message on the status line, with an optional symbol.
    virtual void showStatus(const std::string& text, const std::optional<std::string>& symbolName) = 0;

    // A media replacement began, and ended (committed, failed, or the media
    // closed): the controls stay as they were through it.
    virtual void beginMediaTransition() = 0;
    virtual void finishMediaTransition() = 0;
    // The subtitles' lift the incoming video's first picture is prepared
    // with, for the viewport it will get.
    virtual double initialSubtitleOffset(const QSizeF& viewport, const std::optional<QSizeF>& videoSize) const = 0;
    // At the commit: the lift settles at once, without animation.
    virtual void settleSubtitleControlAvoidance() = 0;
};

} // namespace orvan
