#pragma once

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
// reported in a message, and the window stays open.
class BasicPlayerWindow final : public QWidget {
public:
    explicit BasicPlayerWindow(QWidget* parent = nullptr);
    ~BasicPlayerWindow() override;

    void open(const std::filesystem::path& file);

    MPVRenderView* videoView() const { return view_; }
    // Told each message for the user; shows it in a message box when unset.
    std::function<void(const QString&)> onFailure;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool startEngine();
    bool startRenderContext();
    void handleEvents(const std::vector<MPVEventSnapshot>& events);
    void readVideoSize();
    void reportFailure(const QString& message);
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
    bool paused_ = false;
};

} // namespace orvan
