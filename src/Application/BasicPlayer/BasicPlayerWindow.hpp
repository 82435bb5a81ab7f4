#pragma once

#include "Application/PlaybackComposition.hpp"
#include "Media/LocalMediaFileResolver.hpp"
#include "Window/Chrome/PlayerWindow.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvan {

class BasicPlayerNavigation;
class PlaybackControlling;
struct PlaybackState;

// The player window that plays the file it is given on the playback it is
// composed with and shows that playback's video view, until the full window
// controller with its controls takes over. Its keys are the player's keys
// that the playback already serves (see BasicPlayerNavigation); Escape
// closes. A file that cannot be played is reported in the open error alert
// with the reason; when nothing is playing then, the window closes with the
// alert. It knows the playback only through the playback interface. Its
// edges resize it in the video's shape, and the picture is rendered anew at
// the new size only when the resize ends.
class BasicPlayerWindow final : public PlayerWindow {
public:
    explicit BasicPlayerWindow(const PlaybackComposer& composer, QWidget* parent = nullptr);
    ~BasicPlayerWindow() override;

    void open(const std::filesystem::path& file);
    // Unloads the file, leaving the window empty.
    void closeMedia();
    // One press and release of a key of the player's keys, as a menu
    // command sends it.
    void tapKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    bool hasMedia() const { return currentFile_.has_value(); }
    // Told once the window has closed.
    std::function<void()> onClosed;

    // The playback's video view; null when the playback has none.
    QWidget* videoView() const { return view_; }
    PlaybackControlling& playback() const { return *playback_; }
    // Told each file that cannot be opened, with the alert's message and
    // reason; the alert itself is shown when unset.
    std::function<void(const QString& message, const QString& reason)> onOpenFailure;
    // The window closed because a file could not be played and nothing else
    // was: the program ends with that failure's status.
    bool closedAfterFailedOpen() const { return closedAfterFailedOpen_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void startPlaying();
    void followVideoShape(const PlaybackState& state);
    void reportOpenFailure(const std::filesystem::path& file, const std::string& reason);

    std::shared_ptr<PlaybackControlling> playback_;
    std::function<std::string(const std::filesystem::path&, const std::string&)> explainLoadFailure_;
    QWidget* view_ = nullptr;
    std::unique_ptr<BasicPlayerNavigation> navigation_;
    bool rendererActivated_ = false;
    std::optional<std::filesystem::path> pendingFile_;
    std::optional<std::filesystem::path> currentFile_;
    // The current file has started playing and not failed since.
    bool playing_ = false;
    bool closedAfterFailedOpen_ = false;
    LocalMediaFileResolver resolver_;
    WindowResizeRule resizeRule_;
};

} // namespace orvan
