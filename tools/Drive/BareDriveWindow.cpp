/*
 * Builds a window, a video view filling it and a playback controller on that view, and hands them
 * out as one DriveWindow. The window is shown before the controller is created, and a failure at
 * either stage returns a message instead. The result's owner keeps window and controller alive
 * together; its functions only refer to them.
 */
#include "BareDriveWindow.hpp"

#include "Playback/Controller/LibMPVPlaybackController.hpp"
#include "Rendering/Views/MPVRenderView.hpp"
#include "ToolMainLoop.hpp"
#include "Window/Chrome/PlayerWindow.hpp"

#include <memory>

namespace orvan::tools {

namespace {

// The controller is shut down before the window that holds its view goes.
struct BareWindow {
    std::unique_ptr<PlayerWindow> window;
    std::shared_ptr<LibMPVPlaybackController> controller;
    ~BareWindow()
    {
        // Null when an early return came before the controller was made. Shutting down explicitly
        // does not depend on this being the last reference.
        if (controller)
            controller->shutdown();
        controller.reset();
        window.reset();
    }
};

} // namespace

std::variant<DriveWindow, std::string> makeBareDriveWindow(int width, int height)
{
    auto bare = std::make_shared<BareWindow>();
    bare->window = std::make_unique<PlayerWindow>();
    PlayerWindow& window = *bare->window;
    window.setWindowTitle("orvan-drive");
    auto* view = new MPVRenderView(&window.rootView());
    // Mouse events pass through the video to the root view beneath, which it covers entirely.
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Rendered anew at the new size only when a resize ends.
    window.rootView().onLayout = [&window, view] { view->setGeometry(window.rootView().rect()); };
    window.onLiveResizeBegan = [view] { view->beginLiveResize(); };
    window.onLiveResizeEnded = [view] { view->endLiveResize(); };
    if (!view->framePipeline() || !showExposed(window, width, height))
        return std::string("no OpenGL video view could be shown");
    bare->controller = LibMPVPlaybackController::create(*view, nullptr, nullptr, {},
        { .engineOptionOverrides = { { "ao", "null" } } });
    if (!bare->controller->engineHandle() || !bare->controller->renderContext())
        return std::string("the playback engine could not be started");
    DriveWindow made;
    made.window = &window;
    // A weak reference, so that this function does not prolong the controller's life; it yields
    // null once the controller is gone.
    made.activePlayback = [controller = std::weak_ptr(bare->controller)] { return controller.lock(); };
    made.videoView = view;
    // The raw pointer is valid only while `owner` lives.
    made.open = [controller = bare->controller.get()](const std::filesystem::path& file,
                    std::function<void(const std::string&)>) {
        controller->activateVideoRenderer([] {});
        controller->load(file, std::nullopt, 1, true, false);
    };
    made.owner = std::move(bare);
    return made;
}

} // namespace orvan::tools
