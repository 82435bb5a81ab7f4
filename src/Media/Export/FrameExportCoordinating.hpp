#pragma once

#include <filesystem>
#include <optional>

class QWidget;

namespace orvan {

class PlaybackControlling;

// Saving the frame on screen as a picture file.
class FrameExportCoordinating {
public:
    virtual ~FrameExportCoordinating() = default;

    // From the start of an export until its save panel closes.
    virtual bool isExporting() const = 0;
    // Saves the frame at the position of the playback, asking where over
    // the window.
    virtual void exportFrame(PlaybackControlling& playback, double position, QWidget* window) = 0;
    virtual void cancel() = 0;
    // The folder the save panel starts in: the open media's.
    virtual void setDirectoryURL(const std::optional<std::filesystem::path>& folder) = 0;
};

} // namespace orvan
