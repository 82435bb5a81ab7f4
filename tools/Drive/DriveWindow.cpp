/*
 * Builds the program's player window with its usual dependencies, except for a temporary store, an
 * error presenter that calls back and an attach panel answered in advance. The result is a
 * DriveWindow of closures over the controller, and describeProgramWindow later calls some of them
 * to fill a request's line. The closures hold plain references and pointers, so they may be called
 * only while the DriveWindow's owner is held.
 */
#include "DriveWindow.hpp"

#include "DriveTracks.hpp"

#include "Application/PlaybackComposition.hpp"
#include "Application/Shell/MainMenu.hpp"
#include "Controls/Navigation/PlayerNavigationCoordinating.hpp"
#include "Controls/Volume/VolumeCoordinating.hpp"
#include "Media/Opening/MediaOpenErrorPresenting.hpp"
#include "Media/Opening/MediaReplacementCoordinating.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "Playback/Controller/TrackSelectionCoordinator.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Chrome/TitleStrip.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Views/Controls/ControlsView.hpp"
#include "Window/Views/HUD/StatusDisplayView.hpp"
#include "Window/Views/HUD/VolumeIndicatorView.hpp"
#include "Window/Views/PlayerRootView.hpp"

#include <QGuiApplication>
#include <QMenuBar>
#include <QTemporaryDir>

namespace orvan::tools {

namespace {

// The open errors told to the driver, which a modal alert would stop.
class ReportedOpenErrors final : public MediaOpenErrorPresenting {
public:
    // Replaced by each open and kept afterwards, so a late failure goes to the latest callback.
    // While it is empty, reasons are dropped.
    std::function<void(const std::string& reason)> failed;

    void presentOpenError(const std::filesystem::path&, const std::string& reason) override
    {
        if (failed)
            failed(reason);
    }
};

struct ProgramWindow {
    // Declared first and so destroyed last: the folder is removed only after the destructor below
    // has let go of the controller that stores into it.
    QTemporaryDir persisted;
    std::shared_ptr<PlayerWindowController> controller;
    std::unique_ptr<MainMenu> menu;
    // What the attach panel answers next; none is a cancel.
    std::optional<std::vector<std::filesystem::path>> attachPanelAnswer;
    // The order matters: the menu was built on the controller and its window, so it goes first,
    // and the controller is told of the termination while it is still whole.
    ~ProgramWindow()
    {
        menu.reset();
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
    // The replacements below must be in place before create(), which takes the dependencies by
    // move.
    PlayerWindowDependencies dependencies = PlaybackComposition::playerDependencies();
    dependencies.persistence
        = std::make_shared<PersistenceStore>(PersistenceStore::Storage { folder / "Orvan.conf", folder / "MediaStates" });
    // Shared between the controller's dependencies and the open closure, so that a callback set by
    // the closure is the one the controller's errors reach.
    const auto errors = std::make_shared<ReportedOpenErrors>();
    dependencies.openErrorPresenter = errors;
    // The attach panel answers what the script chose, at once.
    dependencies.coordinators.trackSelection
        = [answer = &made->attachPanelAnswer](PlayerWindowController&, TrackSelectionConnections connections) {
              // The exchange uses each answer up: the first request after an answer gets its
              // files, and the next gets nullopt, a cancel, until another answer is set.
              return std::make_unique<TrackSelectionCoordinator>(std::move(connections),
                  [answer](const std::vector<std::string>&) { return std::exchange(*answer, std::nullopt); });
          };
    made->controller = PlayerWindowController::create(std::move(dependencies));
    // The closures capture this reference and not a share of the controller, so leftover copies of
    // them do not keep the window alive once the owner is released.
    PlayerWindowController& controller = *made->controller;
    // The application's activation reaches the window as the shell hands it on.
    controller.applicationFocusChanged(QGuiApplication::applicationState() == Qt::ApplicationActive);
    // The signal tells only of changes, which is why the current state is handed over first. With
    // the player window as context, the connection ends when that window is destroyed.
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, &controller.playerWindow(),
        [&controller](Qt::ApplicationState state) { controller.applicationFocusChanged(state == Qt::ApplicationActive); });
    // The menu bar as the program puts it into the window's title strip.
    auto* bar = new QMenuBar;
    controller.playerWindow().titleStrip().setMenuBar(bar);
    made->menu = std::make_unique<MainMenu>(controller.playerWindow(), *bar, controller, MainMenu::Commands {});
    DriveWindow window;
    window.window = controller.window();
    window.activePlayback = [&controller] { return controller.playback(); };
    // Read once, here, while activePlayback asks the controller at each call. It is null if the
    // controller has no playback yet.
    window.videoView = controller.playback() ? controller.playback()->videoView() : nullptr;
    window.operations = &controller.navigation();
    window.open = [&controller, errors](const std::filesystem::path& file,
                      std::function<void(const std::string&)> failed) {
        // Set before the open starts, so that a failure reported from within the call already
        // reaches this callback.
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
        // A label with empty text counts as showing none. The status text below differs: an empty
        // string there stays a string.
        if (!text || text->isEmpty())
            return std::nullopt;
        return text->toStdString();
    };
    window.close = [&controller] { controller.closeMedia(true, std::nullopt); };
    window.menuBar = bar;
    window.statusText = [&controller]() -> std::optional<std::string> {
        const auto text = controller.statusDisplayView().displayedText();
        return text ? std::optional(text->toStdString()) : std::nullopt;
    };
    window.perform = [&controller](const std::string& action) {
        // Only the action's name is filled in, so this suits commands that need no further value.
        controller.perform({ action, std::monostate {}, {}, std::nullopt });
    };
    // Kept until the panel is next asked; a second answer before that replaces the first. An empty
    // list is still an answer, not a cancel.
    window.answerAttachPanel = [answer = &made->attachPanelAnswer](std::vector<std::filesystem::path> files) {
        *answer = std::move(files);
    };
    window.rememberAudioTrack = [&controller](const std::filesystem::path& file, std::int64_t audioTrack) {
        // Goes to the store in the temporary folder, with every field but the audio track left at
        // its default.
        controller.persistence().saveMediaState(SavedMediaState { .audioTrackID = audioTrack }, file);
    };
    window.projectionDisplay = [&controller] { return controller.activeProjectionDisplayID(); };
    window.volumeIndicator = [&controller]() -> nlohmann::ordered_json {
        const VolumeIndicatorView& indicator = controller.volumeCoordinator().mainIndicatorView();
        if (indicator.isHidden())
            return nullptr;
        QWidget* top = controller.window();
        const QRect root(controller.rootView().mapTo(top, QPoint(0, 0)), controller.rootView().size());
        // Where the indicator's parent has its origin in the window: the indicator's corner in the
        // window less its corner in the parent. With corners (40, 58) and (40, 30) that is (0,
        // 28), and a frame at (42.5, 30) in the parent is reported at (42.5, 58).
        const QPoint origin = indicator.mapTo(top, QPoint(0, 0)) - indicator.geometry().topLeft();
        const QRectF frame = indicator.frame().translated(origin);
        nlohmann::ordered_json report;
        report["frame"] = { frame.x(), frame.y(), frame.width(), frame.height() };
        report["videoArea"] = { root.x(), root.y(), root.width(), root.height() };
        report["label"] = indicator.presentation().labelText().toStdString();
        report["muted"] = indicator.isMuted();
        report["opacity"] = indicator.opacity().presentationValue();
        return report;
    };
    // Moving the pointer leaves the ProgramWindow where it is, so the addresses captured above
    // stay valid. The shared_ptr<void> still runs the ProgramWindow destructor when the last share
    // goes.
    window.owner = std::move(made);
    return window;
}

// Needs a window that has both its widget and statusText set, as both are used unchecked. The
// closures for precision, projection and volume indicator may be empty, and then give null.
void describeProgramWindow(nlohmann::ordered_json& line, const DriveWindow& window, const PlaybackState& state)
{
    const QRect frame = window.window->geometry();
    // Becomes an array in the order x, y, width, height, such as [10, 20, 640, 360]. Qt's
    // geometry() leaves out the system's window frame.
    line["window"] = { frame.x(), frame.y(), frame.width(), frame.height() };
    line["title"] = window.window->windowTitle().toStdString();
    line["tracks"] = trackReport(state, window.statusText());
    const auto precision = window.precisionText ? window.precisionText() : std::nullopt;
    line["precision"] = precision ? nlohmann::ordered_json(*precision) : nlohmann::ordered_json(nullptr);
    const auto projection = window.projectionDisplay ? window.projectionDisplay() : std::nullopt;
    line["projection"] = projection ? nlohmann::ordered_json(*projection) : nlohmann::ordered_json(nullptr);
    // Volume and mute come from the passed state, while the indicator reports its own mute flag,
    // so a line can show the two apart.
    line["volume"] = state.volume;
    line["muted"] = state.isMuted;
    line["volumeIndicator"] = window.volumeIndicator ? window.volumeIndicator() : nlohmann::ordered_json(nullptr);
}

} // namespace orvan::tools
