#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QScreen;
class QWidget;

namespace orvan {

class PlaybackControlling;
class PrivacyShutterView;

// The video projected full screen onto another display. Main thread only.
class ProjectionCoordinating {
public:
    virtual ~ProjectionCoordinating() = default;

    // Whether a projection window exists, and the display it targets.
    virtual bool hasWindow() const = 0;
    virtual std::optional<std::uint32_t> targetDisplayID() const = 0;
    // The projection window's shutter, while the window exists.
    virtual PrivacyShutterView* privacyShutterView() const = 0;
    // Lays the projection window's content out now, while it exists.
    virtual void layoutContent() = 0;

    virtual std::string menuTitle(QWidget* mainWindow, const PlaybackControlling& playback) const = 0;
    // Whether the projection command may run now: to stop a projection of
    // video, or to start one on an eligible display.
    virtual bool canToggle(QWidget* mainWindow, const PlaybackControlling& playback) const = 0;
    // The projection command: starts on the preferred display; again while
    // the last choice is fresh, moves on to the next display (and stops
    // after the last); later, stops.
    virtual void toggle(QWidget* mainWindow, const PlaybackControlling& playback,
        const std::vector<std::shared_ptr<PlaybackControlling>>& playbacks, bool privacyShutterActive)
        = 0;
    // The name of the colour profile the projected video is drawn for.
    virtual std::optional<std::string> activeDisplayColorProfileName() const = 0;
    // Ends the projection for every live playback.
    virtual void stop(const std::vector<std::shared_ptr<PlaybackControlling>>& playbacks) = 0;
    virtual void screenParametersChanged(QWidget* mainWindow,
        const std::vector<std::shared_ptr<PlaybackControlling>>& playbacks)
        = 0;
    // The player window reached another screen: a projection onto that
    // screen's desktop ends.
    virtual void mainWindowMoved(const QScreen* screen,
        const std::vector<std::shared_ptr<PlaybackControlling>>& playbacks)
        = 0;
};

} // namespace orvan
