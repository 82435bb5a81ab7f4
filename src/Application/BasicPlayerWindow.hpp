#pragma once

#include "Media/LocalMediaFileResolver.hpp"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvan {

class MPVRenderView;
class PlaybackControlling;

// The window that plays the file it is given through the playback engine
// controller and the video view, until the full window controller with its
// controls takes over: Space pauses and resumes, Left and Right seek
// exactly by five seconds, Escape closes. A file that cannot be played is
// reported in the open error alert with the reason; when nothing is playing
// then, the window closes with the alert.
class BasicPlayerWindow final : public QWidget {
public:
    explicit BasicPlayerWindow(QWidget* parent = nullptr);
    ~BasicPlayerWindow() override;

    void open(const std::filesystem::path& file);

    MPVRenderView* videoView() const { return view_; }
    PlaybackControlling& playback() const { return *playback_; }
    // Told each file that cannot be opened, with the alert's message and
    // reason; the alert itself is shown when unset.
    std::function<void(const QString& message, const QString& reason)> onOpenFailure;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void startPlaying();
    void reportOpenFailure(const std::filesystem::path& file, const std::string& reason);

    MPVRenderView* view_ = nullptr;
    // Driven only through the playback interface, as every window does.
    std::shared_ptr<PlaybackControlling> playback_;
    bool rendererActivated_ = false;
    std::optional<std::filesystem::path> pendingFile_;
    std::optional<std::filesystem::path> currentFile_;
    // The current file has started playing and not failed since.
    bool playing_ = false;
    LocalMediaFileResolver resolver_;
};

} // namespace orvan
