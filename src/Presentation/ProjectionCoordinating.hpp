#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    // Ends the projection for every live playback.
    virtual void stop(const std::vector<std::shared_ptr<PlaybackControlling>>& playbacks) = 0;
    virtual void screenParametersChanged(QWidget* mainWindow,
        const std::vector<std::shared_ptr<PlaybackControlling>>& playbacks)
        = 0;
};

} // namespace orvan
