// The controller as the application shell drives it: its window and the
// main menu's commands, which the command table runs and validates
// (opening, closing and termination are PlayerWindowControllerOpening.cpp's).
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
#include "Window/Controller/PlayerCommands.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Controller/PlayerWindowEvents.hpp"
#include "Window/Controller/Services/RemoteMediaCommanding.hpp"
#include "Window/Controller/Services/SleepPreventing.hpp"
#include "Window/Geometry/PlayerGeometryCoordinating.hpp"
#include "Window/Tracks/TrackSelectionCoordinating.hpp"
#include "Window/Views/Controls/ControlsView.hpp"

namespace orvan {

// The controller keeps ownership; callers must not delete the window.
QWidget* PlayerWindowController::window() const { return window_.get(); }

void PlayerWindowController::showWindow()
{
    // Showing does nothing for a window already visible, so it is also raised above the others and
    // asked to take the focus.
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void PlayerWindowController::setOnWindowClosed(std::function<void()> onWindowClosed)
{
    // Holds one callback: a second call replaces the first.
    onWindowClosed_ = std::move(onWindowClosed);
}

void PlayerWindowController::closeAfterFailedOpen()
{
    // Set before close(), which delivers the close event before it returns; set afterwards, a
    // handler of that event would still read the old value.
    closedAfterFailedOpen_ = true;
    window_->close();
}

void PlayerWindowController::perform(const MenuItemState& item) { PlayerCommands::perform(*this, item); }

// The item is passed by reference because validation may change its title and check mark; the
// result says whether it is enabled. Callers must therefore copy the title and mark back after the
// call.
bool PlayerWindowController::validateMenuItem(MenuItemState& item) { return PlayerCommands::validate(*this, item); }

void PlayerWindowController::refreshTrackList() { playback_->refreshTrackList(); }

std::string PlayerWindowController::projectionMenuTitle()
{
    // The title depends on the window and the playback as they are now, so it is asked for
    // whenever a menu is built, not kept.
    return projectionCoordinator().menuTitle(window_.get(), *playback_);
}

std::vector<std::filesystem::path> PlayerWindowController::recentDocumentURLs() const
{
    // The caller gets a list of its own, which stays valid if clearRecentDocuments() runs while it
    // is in use.
    return persistence_->recentDocumentURLs();
}

} // namespace orvan
