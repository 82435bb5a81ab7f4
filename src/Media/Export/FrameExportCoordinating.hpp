#pragma once

#include <filesystem>
#include <optional>

namespace orvan {

// Saving the frame on screen as a picture file.
class FrameExportCoordinating {
public:
    virtual ~FrameExportCoordinating() = default;

    // From the start of an export until its save panel closes.
    virtual bool isExporting() const = 0;
    virtual void cancel() = 0;
    // The folder the save panel starts in: the open media's.
    virtual void setDirectoryURL(const std::optional<std::filesystem::path>& folder) = 0;
};

} // namespace orvan
