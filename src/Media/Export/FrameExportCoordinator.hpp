#pragma once

#include "Media/Export/FrameExportCoordinating.hpp"
#include "Media/Persistence/FrameExportFormat.hpp"

#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QFileDialog;
class QImage;

namespace orvan {

class PersistenceStore;
class PlayerWindowController;

// What the export reaches outside itself: the playback as shared, the save
// panel's modal run and the alert, so that tests answer them.
struct FrameExportServices {
    // The shared playback behind the one an export is given, watched while
    // its frame is on the way; none when it is not shared.
    std::function<std::shared_ptr<PlaybackControlling>(PlaybackControlling&)> sharedPlayback;
    // Shows the panel modally: true when the user chose Export.
    std::function<bool(QFileDialog& panel)> runPanel;
    std::function<void(QWidget* window, const std::string& message, const std::string& informativeText)> alert;

    // The window's playback, the panel's own modal loop and a warning box.
    static FrameExportServices system(PlayerWindowController& player);
};

// Export Frame: one export at a time, from the frame request until its
// save panel closes. Main thread only.
class FrameExportCoordinator final : public FrameExportCoordinating {
public:
    static constexpr const char* failureMessage = "The frame could not be exported.";
    static constexpr const char* frameMissingText = "The current video frame is not available yet.";

    FrameExportCoordinator(PersistenceStore& persistence, FrameExportServices services);
    ~FrameExportCoordinator() override;
    static std::unique_ptr<FrameExportCoordinating> make(PlayerWindowController& player);

    bool isExporting() const override { return isExporting_; }
    void exportFrame(PlaybackControlling& playback, double position, QWidget* window) override;
    void cancel() override;
    // After every open: the new media's folder (none without media).
    void setDirectoryURL(const std::optional<std::filesystem::path>& folder) override { directoryURL_ = folder; }

    const std::optional<std::filesystem::path>& directoryURL() const { return directoryURL_; }

    // "<media name without its extension> — HH-MM-SS.<extension>", the
    // position rounded down; one that is negative, not a number or beyond
    // the range of whole seconds counts as 0.
    static std::string filename(const std::filesystem::path& mediaURL, double position, FrameExportFormat format);

private:
    void presentPanel(const QImage& image, const std::filesystem::path& mediaURL, double position, QWidget* window);

    PersistenceStore& persistence_;
    FrameExportServices services_;
    QPointer<QFileDialog> panel_;
    std::optional<std::filesystem::path> directoryURL_;
    bool isExporting_ = false;
    // A frame that arrives after the coordinator went finds nothing.
    std::shared_ptr<FrameExportCoordinator*> self_ = std::make_shared<FrameExportCoordinator*>(this);
};

} // namespace orvan
