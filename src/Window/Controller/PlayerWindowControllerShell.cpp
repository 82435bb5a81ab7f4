// The controller as the application shell drives it: its window and the
// main menu's commands (opening, closing and termination are
// PlayerWindowControllerOpening.cpp's). Of the commands, those that
// are the player's keys run through the navigation's key router, as the
// keys themselves do; the media commands are PlayerWindowControllerMediaCommands.cpp's;
// the others stay disabled until their features exist.
#include "Controls/Keys/PlayerKeyBindingRouter.hpp"
#include "Controls/Navigation/PlayerNavigationCoordinating.hpp"
#include "Media/History/MediaHistoryCoordinating.hpp"
#include "Media/LocalMediaFileResolver.hpp"
#include "Media/Opening/MediaOpenErrorPresenting.hpp"
#include "Media/Opening/MediaReplacementCoordinating.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "Media/Persistence/PlayerPersistenceCoordinating.hpp"
#include "Platform/Log.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Presentation/PlayerPresentationCoordinating.hpp"
#include "Presentation/ProjectionCoordinating.hpp"
#include "SoundAnalysis/SpeechAnalysisCoordinating.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Controller/PlayerWindowEvents.hpp"
#include "Window/Controller/Services/RemoteMediaCommanding.hpp"
#include "Window/Controller/Services/SleepPreventing.hpp"
#include "Window/Geometry/PlayerGeometryCoordinating.hpp"
#include "Window/Tracks/TrackSelectionCoordinating.hpp"
#include "Window/Views/Controls/ControlsView.hpp"

#include <array>
#include <string_view>

namespace orvan {

namespace {

// The menu's commands that are the player's keys.
// The key table's codes: K, J and L.
struct KeyCommand {
    std::string_view action;
    std::uint16_t keyCode;
    KeyModifierFlags modifiers;
};

constexpr std::array<KeyCommand, 3> keyCommands { {
    { "togglePlayPauseCommand:", 40, KeyModifierFlags::none },
    { "trackBackward:", 38, KeyModifierFlags::none },
    { "trackForward:", 37, KeyModifierFlags::none },
} };

// The menu's seeks: one step of the current media, back or forward, the
// long one with Shift's items.
struct SeekCommand {
    std::string_view action;
    std::string_view direction;
    double sign;
    bool isLong;
};

constexpr std::array<SeekCommand, 4> seekCommands { {
    { "seekBack:", "Back", -1, false },
    { "seekForward:", "Forward", +1, false },
    { "seekBackLong:", "Back", -1, true },
    { "seekForwardLong:", "Forward", +1, true },
} };

const SeekCommand* seekCommand(std::string_view action)
{
    for (const auto& each : seekCommands) {
        if (each.action == action)
            return &each;
    }
    return nullptr;
}

const KeyCommand* keyCommand(std::string_view action)
{
    for (const auto& each : keyCommands) {
        if (each.action == action)
            return &each;
    }
    return nullptr;
}

} // namespace

QWidget* PlayerWindowController::window() const { return window_.get(); }

void PlayerWindowController::showWindow()
{
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void PlayerWindowController::setOnWindowClosed(std::function<void()> onWindowClosed)
{
    onWindowClosed_ = std::move(onWindowClosed);
}

void PlayerWindowController::closeAfterFailedOpen()
{
    closedAfterFailedOpen_ = true;
    window_->close();
}

void PlayerWindowController::perform(const MenuItemState& item)
{
    if (const KeyCommand* command = keyCommand(item.action)) {
        PlayerKeyBindingRouter& router = navigation().keyBindingRouter();
        const PlatformKeyEvent event { command->keyCode, command->modifiers, false };
        if (router.keyDown(event, *this))
            router.keyUp(event, *this);
        return;
    }
    if (performTrackCommand(item))
        return;
    if (const SeekCommand* command = seekCommand(item.action)) {
        PlayerNavigationCoordinating& keys = navigation();
        keys.seekRelative(command->sign * keys.seekStep(command->isLong));
        return;
    }
    if (item.action == "previousFrame:" || item.action == "nextFrame:") {
        navigation().stepFrame(
            item.action == "nextFrame:" ? KeyboardNavigationDirection::forward : KeyboardNavigationDirection::backward);
        return;
    }
    if (performMediaCommand(item))
        return;
    if (item.action == "toggleControls:")
        presentation().toggleControls();
    if (item.action == "toggleTimeScale:")
        presentation().toggleTimeScale();
    if (item.action == "analyzeAudioForSpeech:")
        speechAnalysisCoordinator().analyze(*playback_, window_.get());
}

bool PlayerWindowController::validateMenuItem(MenuItemState& item)
{
    const PlaybackState state = playback_->state();
    const bool loaded = state.hasMedia();
    if (item.action == "togglePlayPauseCommand:") {
        item.title = playback_->userFacingPlaybackState() == UserFacingPlaybackState::paused ? "Play" : "Pause";
        return loaded;
    }
    if (item.action == "previousFrame:" || item.action == "nextFrame:")
        return state.hasVideo();
    if (const SeekCommand* command = seekCommand(item.action)) {
        item.title = navigation().seekMenuTitle(command->direction, command->isLong);
        return loaded;
    }
    if (keyCommand(item.action))
        return loaded;
    if (const auto track = validateTrackCommand(item))
        return *track;
    // The strip's choices: kept hidden for video only; the time scale,
    // checked while shown, wherever the strip can show it.
    if (item.action == "toggleControls:") {
        const bool hidden = presentation().controlVisibilityPolicy() == ControlVisibilityPolicy::alwaysHidden;
        item.title = hidden ? "Show Controls" : "Hide Controls";
        return state.hasVideo() && !mediaReplacement().isTransitioning();
    }
    if (item.action == "toggleTimeScale:") {
        item.checked = controlsView_->showsTimeScale();
        return presentation().controlVisibilityPolicy() == ControlVisibilityPolicy::automatic || state.isAudioOnly();
    }
    if (const auto media = validateMediaCommand(item))
        return *media;
    if (item.action == "openRecent:") {
        const auto* url = std::get_if<std::filesystem::path>(&item.representedObject);
        return url && std::holds_alternative<std::filesystem::path>(mediaFileResolver_->resolve(*url));
    }
    if (item.action == "analyzeAudioForSpeech:")
        return loaded && state.selectedAudioTrackID.has_value() && !speechAnalysisCoordinator().isAnalyzing();
    return item.action == "clearRecentDocuments:";
}

void PlayerWindowController::refreshTrackList() { playback_->refreshTrackList(); }

std::string PlayerWindowController::projectionMenuTitle()
{
    return projectionCoordinator().menuTitle(window_.get(), *playback_);
}

std::vector<MenuItemState> PlayerWindowController::colorProfileMenuItems() const
{
    return { {}, { {}, {}, "Video Color: Unavailable", std::nullopt },
        { {}, {}, "Main Display Color: Unavailable", std::nullopt } };
}

std::vector<std::filesystem::path> PlayerWindowController::recentDocumentURLs() const
{
    return persistence_->recentDocumentURLs();
}

} // namespace orvan
