#pragma once

#include "Playback/Model/PlaybackState.hpp"

class QPointF;
class QScreen;
class QWidget;

namespace orvan {

class PlayerPresentationCoordinating;
class PlayerWindowController;

// The player's own full-screen presentation: the window turned borderless
// (no title strip, no handles, no dragging) over its screen's whole frame,
// in the window manager's full-screen state, for video only; and back to
// the windowed frame kept on entry. The presentation holds exactly while
// the geometry's resize mode is the presentation's, and the geometry keeps
// what the return needs. The title strip's visibility and the cursor are
// the presentation coordinator's, which is asked for them. Main thread only.
class PlayerPresentationMode final {
public:
    PlayerPresentationMode(PlayerWindowController& player, PlayerPresentationCoordinating& chrome);

    // With video media: enters, or leaves when in the presentation.
    void toggleFullScreen();
    void enter();
    void exit();
    // Leaves without putting the frame back, for a size command that sets it.
    void leaveForSizing();
    // Keeps the window on its screen's whole frame when that screen changes.
    void fitToCurrentScreen();
    // The end of closing media: windowed, resizing freely, title strip shown.
    void forceWindowedAfterMediaClose();
    // A sound file leaves the presentation; the status line names the file
    // while in it.
    void playbackIdentityChanged(const PlaybackState& state);
    // Desktop coordinates, y down. In the presentation a point of an edge
    // column of the screen counts as outside, except beside the control
    // strip at the bottom and in the top band.
    bool pointerIsEffectivelyInsidePlayer(const QPointF& point, const QWidget& window) const;

private:
    bool isActive() const;
    // Leaving: the window manager's state cleared first, then the windowed
    // look, mode and (when asked) frame.
    void leave(bool restoresFrame);
    void coverScreen(const QScreen& screen);
    void bringForward();
    void showFileName(const PlaybackState& state);

    PlayerWindowController& player_;
    PlayerPresentationCoordinating& chrome_;
};

} // namespace orvan
