#include "Application/PlaybackComposition.hpp"

#include "Controls/Clicks/VideoClickPlaybackCoordinator.hpp"
#include "Controls/Gestures/PlayerGestureCoordinator.hpp"
#include "Controls/Navigation/PlayerNavigationCoordinator.hpp"
#include "Controls/Volume/VolumeCoordinator.hpp"
#include "Diagnostics/Automation/Coordinator/AutomatedPlaybackDiagnosticsCoordinator.hpp"
#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Media/Export/FrameExportCoordinator.hpp"
#include "Media/History/Coordinator/MediaHistoryCoordinator.hpp"
#include "Media/Opening/MediaReplacementCoordinator.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "Media/Persistence/Session/PlayerPersistenceCoordinator.hpp"
#include "Platform/Log.hpp"
#include "Playback/Controller/LibMPVPlaybackController.hpp"
#include "Playback/Controller/TrackSelectionCoordinator.hpp"
#include "Playback/Engine/Extensions/MPVScrubCache.hpp"
#include "Presentation/Coordinator/PlayerPresentationCoordinator.hpp"
#include "Presentation/Projection/ProjectionCoordinator.hpp"
#include "Rendering/Views/MPVRenderView.hpp"
#include "SoundAnalysis/SpeechAnalysisCoordinator.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Controller/Services/RemoteMediaCommandController.hpp"
#include "Window/Controller/Services/SystemSleepPrevention.hpp"
#include "Window/Geometry/PlayerGeometryCoordinator.hpp"
#include "Window/Views/SubtitleFilePanel.hpp"

#include <mpv/client.h>

#include <QPointer>

#include <cstdlib>
#include <system_error>

namespace orvan::PlaybackComposition {

// The engine's own error texts are wrapped in what they mean for the file;
// the playback's own messages stand as they are.
std::string failureReason(const std::filesystem::path& file, const std::string& message)
{
    const auto engineText = [&](int code) { return message == mpv_error_string(code); };
    std::error_code failure;
    // The engine calls an empty file's format unrecognized; there is none.
    if (std::filesystem::file_size(file, failure) == 0 && !failure)
        return "The file is empty.";
    bool engineFailure = false;
    for (int code = MPV_ERROR_SUCCESS - 1; code >= MPV_ERROR_GENERIC; --code)
        engineFailure = engineFailure || engineText(code);
    if (!engineFailure)
        return message;
    if (engineText(MPV_ERROR_UNKNOWN_FORMAT))
        return "It is not a media file Orvan can read (" + message + ").";
    return "The playback engine stopped with an error (" + message + ").";
}

namespace {

// Each playback has its own decoder domain; all draw into the same views.
std::shared_ptr<PlaybackControlling> engineOn(MPVRenderView& main, MPVRenderView& projection)
{
    const auto controller = LibMPVPlaybackController::create(main, &projection);
    if (!controller->engineHandle())
        Log::write("the playback engine could not be started.");
    return controller;
}

} // namespace

PlayerWindowDependencies playerDependencies()
{
    // The main view goes into the window, which deletes it with itself;
    // the projection view waits for a projection window, and the factory
    // that puts engines on it keeps it until the controller goes.
    auto* main = new MPVRenderView();
    const std::shared_ptr<MPVRenderView> projection = std::make_shared<MPVRenderView>(*main);
    PlayerWindowDependencies dependencies {
        .playback = engineOn(*main, *projection),
        .persistence = std::make_shared<PersistenceStore>(),
        .playbackFactory = [main = QPointer<MPVRenderView>(main), projection]() -> std::shared_ptr<PlaybackControlling> {
            if (!main)
                return nullptr;
            return engineOn(*main, *projection);
        },
        .explainLoadFailure = failureReason,
    };
    // The desktop's screen saver and idle suspend wait while media moves; its
    // media keys and widgets follow the player. Tracking and speeds stay
    // within a hundred times either way.
    dependencies.sleepPrevention = std::make_shared<SystemSleepPrevention>();
    dependencies.remoteCommands
        = std::make_shared<RemoteMediaCommandController>(std::make_shared<MPRISRemoteCommandCenter>(-100.0, 100.0));
    // The window's geometry.
    dependencies.coordinators.geometry
        = [](PlayerWindowController& player) { return std::make_unique<PlayerGeometryCoordinator>(player); };
    // Controls, cursor and chrome, with the full-screen presentation.
    dependencies.coordinators.presentation
        = [](PlayerWindowController& player) { return std::make_unique<PlayerPresentationCoordinator>(player); };
    dependencies.coordinators.mediaReplacement = MediaReplacementCoordinator::make;
    // Tracks and subtitle files, with the window's attach panel.
    dependencies.coordinators.trackSelection = [](PlayerWindowController& player, TrackSelectionConnections connections) {
        return std::make_unique<TrackSelectionCoordinator>(std::move(connections),
            [&player](const std::vector<std::string>& extensions) {
                return SubtitleFilePanel::choose(player.window(), extensions);
            });
    };
    // Keyboard seeking, frame and tracking keys, scrubs: the operation source.
    dependencies.coordinators.navigation = PlayerNavigationCoordinator::make;
    // Projection onto another display.
    dependencies.coordinators.projection = ProjectionCoordinator::make;
    // The speech analysis of the audio track.
    dependencies.coordinators.speechAnalysis = SpeechAnalysisCoordinator::make;
    // The automated diagnostic scenario, run through the window's host.
    dependencies.coordinators.automatedDiagnostics = [](PlayerWindowController& player) {
        return std::make_unique<AutomatedPlaybackDiagnosticsCoordinator>(player.automatedDiagnosticsHost(),
            MainThreadScheduler::shared(), PlaybackTrace::shared());
    };
    // Export Frame: the save panel and the picture file.
    dependencies.coordinators.frameExport = FrameExportCoordinator::make;
    // Resume states, the last session, the window frame and the volume.
    dependencies.coordinators.sessionPersistence = PlayerPersistenceCoordinator::make;
    // Undo and Redo of seeks, opens and closes.
    dependencies.coordinators.history = MediaHistoryCoordinator::make;
    // The volume keys, commands and gesture, with the sliding indicator.
    dependencies.coordinators.volume = VolumeCoordinator::make;
    // Scrolling: scrubs across, the volume up and down.
    dependencies.coordinators.gestures = PlayerGestureCoordinator::make;
    // A click on the video plays or pauses, around the double click's full screen.
    dependencies.coordinators.videoClicks = VideoClickPlaybackCoordinator::make;
    return dependencies;
}

std::shared_ptr<PlayerWindowController> makePlayer() { return PlayerWindowController::create(playerDependencies()); }

void startLaunchTrace()
{
    const char* request = std::getenv(std::string(PlaybackTrace::launchTraceVariable).c_str());
    PlaybackTrace::shared().startLaunchTraceIfRequested(
        request ? std::optional<std::string_view>(request) : std::nullopt, MPVScrubCache::isAvailable());
}

void stopTrace() { PlaybackTrace::shared().stop(false); }

} // namespace orvan::PlaybackComposition
