#pragma once

#include "Playback/Model/PlaybackState.hpp"

#include <QRectF>
#include <QSizeF>

#include <optional>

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

// Sizes the window for each file. Main thread only.
class PlayerGeometryCoordinating {
public:
    virtual ~PlayerGeometryCoordinating() = default;

    virtual void applyResizeMode(const PlayerResizeMode& mode, PlayerWindow& window) = 0;
    virtual PlayerResizeMode resizeMode() const = 0;
    // Sizes the window for a state, once per file; the flag is the window's.
    virtual void updateForPlaybackState(const PlaybackState& state, bool isRequestedMedia, bool& hasSizedCurrentFile)
        = 0;
    // The height an incoming or switched video keeps.
    virtual std::optional<double> replacementVideoHeight() const = 0;
    virtual void setReplacementVideoHeight(std::optional<double> height) = 0;
    virtual std::optional<double> currentReplacementVideoHeight() const = 0;

    // What media replacement asks and sets while a file replaces another.
    // The content size the incoming media will get, before its first frame
    // (a missing video size is passed as empty).
    virtual QSizeF incomingVideoViewport(const QSizeF& videoSize, const std::optional<QRectF>& targetWindowFrame) const = 0;
    // A stored window frame fitted onto the screens there are now.
    virtual QRectF fittedRestorationFrame(const QRectF& frame) const = 0;
    // The content height of the last video shown in this window.
    virtual std::optional<double> videoHeightCue() const = 0;
    virtual void setVideoHeightCue(std::optional<double> height) = 0;
    // The empty window keeps the short height of the sound file it showed.
    virtual bool emptyWindowHeightIsAudioDerived() const = 0;
    virtual void setEmptyWindowHeightIsAudioDerived(bool derived) = 0;
    // The size of the video the window was last sized for; none sizes the
    // next video afresh.
    virtual void setCurrentVideoSize(std::optional<QSizeF> size) = 0;
    // Stores the window's frame (never the full-screen presentation's).
    virtual void saveWindowGeometry() = 0;
};

} // namespace orvan
