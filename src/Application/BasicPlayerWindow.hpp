#pragma once

#include "Media/LocalMediaFileResolver.hpp"
#include "Playback/Engine/MPVEngineDialect.hpp"
#include "Playback/Engine/MPVEventBridge.hpp"
#include "Playback/Engine/MPVNode.hpp"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

struct mpv_render_context;

namespace orvan {

class MPVCommandWorker;
class MPVDecoderExecutionDomain;
class MPVRenderView;

// The window that plays the file it is given through the engine layer, the
// frame pipeline and the video view, until the full window controller with
// its controls takes over: Space pauses and resumes, Left and Right seek
// exactly by five seconds, Escape closes. A file that cannot be played is
// reported in the open error alert with the reason; when nothing is playing
// then, the window closes with the alert.
class BasicPlayerWindow final : public QWidget {
public:
    explicit BasicPlayerWindow(QWidget* parent = nullptr);
    ~BasicPlayerWindow() override;

    void open(const std::filesystem::path& file);

    MPVRenderView* videoView() const { return view_; }
    // Told each file that cannot be opened, with the alert's message and
    // reason; the alert itself is shown when unset.
    std::function<void(const QString& message, const QString& reason)> onOpenFailure;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool startEngine();
    bool startRenderContext();
    void handleEvents(const std::vector<MPVEventSnapshot>& events);
    void readVideoSize();
    void reportOpenFailure(const std::filesystem::path& file, const std::string& reason);
    void shutdown();
    static void renderUpdate(void* context);

    MPVCoreHandle core_;
    MPVEngineDialect dialect_;
    std::shared_ptr<MPVDecoderExecutionDomain> domain_;
    std::shared_ptr<MPVCommandWorker> worker_;
    std::unique_ptr<MPVEventWakeupBridge> events_;
    MPVRenderView* view_ = nullptr;
    mpv_render_context* renderContext_ = nullptr;
    std::optional<std::filesystem::path> pendingFile_;
    std::optional<std::filesystem::path> currentFile_;
    // The current file has loaded and not failed since.
    bool playing_ = false;
    bool paused_ = false;
    LocalMediaFileResolver resolver_;
};

} // namespace orvan
