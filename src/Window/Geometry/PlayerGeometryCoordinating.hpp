#pragma once

#include "Playback/Model/PlaybackState.hpp"
#include "Window/Controller/PlayerWindowControlling.hpp"
#include "Window/VideoSizePolicy.hpp"

#include <QRectF>
#include <QSizeF>

#include <map>
#include <optional>
#include <string>
#include <string_view>

class QScreen;

namespace orvan {

class PlayerWindow;

// How the window may be resized: in a video's shape, freely, as an audio
// strip, or not at all in the full-screen presentation.
struct PlayerResizeMode {
    enum class Kind { video,
        free,
        audio,
        presentation };
    Kind kind = Kind::free;
    // The video's size, for the video mode.
    QSizeF videoSize {};
    bool operator==(const PlayerResizeMode&) const = default;
};

// Decides the frame of the one player window: its resize mode, its size for
// each new file, the size commands and their titles, the windowed frame kept
// through the full-screen presentation, saved frames fitted back onto the
// screens. Frames are the desktop's (y down) in points; the window's content
// is its whole frame. Main thread only.
class PlayerGeometryCoordinating {
public:
    virtual ~PlayerGeometryCoordinating() = default;

    virtual void applyResizeMode(const PlayerResizeMode& mode, PlayerWindow& window) = 0;
    virtual PlayerResizeMode resizeMode() const = 0;
    bool isPresentationMode() const { return resizeMode().kind == PlayerResizeMode::Kind::presentation; }

    // Sizes the window for a state, once per file; the flag is the window's.
    virtual void updateForPlaybackState(const PlaybackState& state, bool isRequestedMedia, bool& hasSizedCurrentFile)
        = 0;

    // The video size the window was last sized for; cleared so the next
    // file is sized afresh.
    virtual std::optional<QSizeF> currentVideoSize() const = 0;
    virtual void setCurrentVideoSize(std::optional<QSizeF> size) = 0;
    // The height an incoming or switched video keeps.
    virtual std::optional<double> replacementVideoHeight() const = 0;
    virtual void setReplacementVideoHeight(std::optional<double> height) = 0;
    // The content height after the last video sizing, size command or live
    // resize: the next open's preferred height.
    virtual std::optional<double> videoHeightCue() const = 0;
    virtual void setVideoHeightCue(std::optional<double> height) = 0;
    // The empty window's height was left by a sound file.
    virtual bool emptyWindowHeightIsAudioDerived() const = 0;
    virtual void setEmptyWindowHeightIsAudioDerived(bool derived) = 0;
    // The content height of the window, or of its windowed frame in the
    // presentation; none without a window.
    virtual std::optional<double> currentReplacementVideoHeight() const = 0;

    // The content size an incoming video will get (a missing size is (0, 0)),
    // for a target frame when one is given.
    virtual QSizeF incomingVideoViewport(const QSizeF& videoSize, const std::optional<QRectF>& targetWindowFrame) = 0;
    // A saved frame moved onto the screen it mostly lies on; a frame that is
    // not a proper one (not finite, no area, above the largest dimension)
    // gives the window's current frame.
    virtual QRectF fittedRestorationFrame(const QRectF& frame) = 0;
    // The same for a frame's stored text, read strictly.
    virtual QRectF fittedRestorationFrame(std::string_view frameText) = 0;
    // Stores the window's frame, except in the presentation.
    virtual void saveWindowGeometry() = 0;

    // The full-screen presentation: what is kept on entry and the mode
    // restored on leaving.
    virtual void captureWindowedGeometryForPresentation(PlayerWindow& window, const QScreen& screen) = 0;
    virtual void restoreWindowedResizeMode() = 0;
    // The windowed frame to return to; kept after leaving until the next entry.
    virtual std::optional<QRectF> restoredWindowFrame() const = 0;
    // The window had no title strip nor handles before the presentation.
    virtual bool normalWindowIsBorderless() const = 0;

    // The size commands. The forgiving ones by nominal scale (0.5, 1, 2) take
    // the nearest offered choice; the strict ones only the exact scale.
    virtual void resizeVideo(double nominalScale, bool centerOnScreen) = 0;
    virtual std::map<VideoSizePolicy::Kind, VideoSizePolicy::Choice> forgivingVideoSizeChoices() const = 0;
    virtual void applyVideoResize(double scale, bool centerOnScreen) = 0;
    virtual void resizeStrictVideo(double scale, bool centerOnScreen) = 0;
    virtual bool isVideoScaleAvailable(double scale) const = 0;
    virtual std::optional<double> physicalPixelScale() const = 0;
    virtual void resizeToPhysicalPixels(bool centerOnScreen) = 0;
    virtual bool canFitVideoToScreen() const = 0;
    virtual void resizeVideoToFitScreen() = 0;
    // "Half Size (960×540)", "Match Physical Pixels (960×540, 50%) and Center".
    virtual std::string videoSizeTitle(const std::string& title, double scale, bool percentage, bool centered) const = 0;
    // Enables a forgiving item and titles it by its choice.
    virtual bool validateForgivingVideoSize(MenuItemState& item, VideoSizePolicy::Kind kind, bool centered) const = 0;

    // A drag of the window's edges: the size it may take, and its end.
    virtual QSizeF constrainLiveResize(const QSizeF& size) const = 0;
    virtual void liveResizeEnded() = 0;
};

} // namespace orvan
