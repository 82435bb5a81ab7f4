#pragma once

#include "Playback/Model/PlaybackState.hpp"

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
};

} // namespace orvan
