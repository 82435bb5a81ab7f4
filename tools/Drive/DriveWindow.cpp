#include "DriveWindow.hpp"

#include "Application/PlaybackComposition.hpp"
#include "Controls/Navigation/PlayerNavigationCoordinating.hpp"
#include "Media/Opening/MediaOpenErrorPresenting.hpp"
#include "Media/Opening/MediaReplacementCoordinating.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Views/Controls/ControlsView.hpp"

#include <QTemporaryDir>

namespace orvan::tools {

namespace {

// The open errors told to the driver, which a modal alert would stop.
class ReportedOpenErrors final : public MediaOpenErrorPresenting {
public:
    std::function<void(const std::string& reason)> failed;

    void presentOpenError(const std::filesystem::path&, const std::string& reason) override
    {
        if (failed)
            failed(reason);
    }
};

struct ProgramWindow {
    QTemporaryDir persisted;
    std::shared_ptr<PlayerWindowController> controller;
    ~ProgramWindow()
    {
        // As the program ends.
        if (controller)
            controller->prepareForTermination();
        controller.reset();
    }
};

} // namespace

DriveWindow makeDriveWindow()
{
    auto made = std::make_shared<ProgramWindow>();
    const std::filesystem::path folder = made->persisted.path().toStdString();
    PlayerWindowDependencies dependencies = PlaybackComposition::playerDependencies();
    dependencies.persistence
        = std::make_shared<PersistenceStore>(PersistenceStore::Storage { folder / "Orvan.conf", folder / "MediaStates" });
    const auto errors = std::make_shared<ReportedOpenErrors>();
    dependencies.openErrorPresenter = errors;
    made->controller = PlayerWindowController::create(std::move(dependencies));
    PlayerWindowController& controller = *made->controller;
    DriveWindow window;
    window.window = controller.window();
    window.activePlayback = [&controller] { return controller.playback(); };
    window.videoView = controller.playback() ? controller.playback()->videoView() : nullptr;
    window.operations = &controller.navigation();
    window.open = [&controller, errors](const std::filesystem::path& file,
                      std::function<void(const std::string&)> failed) {
        errors->failed = std::move(failed);
        // As the program opens the file it is started with: at the clip's
        // own size.
        controller.open(file, true, true);
    };
    window.isOpening = [&controller] { return controller.mediaReplacement().hasPendingMedia(); };
    window.positionPresentationIsSettled
        = [&controller] { return controller.navigation().isPositionPresentationSettled(); };
    window.precisionText = [&controller]() -> std::optional<std::string> {
        const auto text = controller.controlsView().displayedPrecisionText();
        if (!text || text->isEmpty())
            return std::nullopt;
        return text->toStdString();
    };
    window.close = [&controller] { controller.closeMedia(true, std::nullopt); };
    window.owner = std::move(made);
    return window;
}

} // namespace orvan::tools
