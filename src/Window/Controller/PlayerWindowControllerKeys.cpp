// The controller as the key table's player. The keys whose coordinators do
// not exist yet do what the playback alone can: M mutes; the others do
// nothing until their coordinators serve them. The track keys are in
// PlayerWindowControllerTracks.cpp.
#include "Controls/Volume/VolumeCoordinating.hpp"
#include "Media/Opening/MediaReplacementCoordinating.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Presentation/PlayerPresentationCoordinating.hpp"
#include "Presentation/ProjectionCoordinating.hpp"
#include "Window/Controller/PlayerCommands.hpp"
#include "Window/Controller/PlayerWindowController.hpp"

namespace orvan {

PlaybackState PlayerWindowController::playbackState() const { return playback_->state(); }

void PlayerWindowController::toggleFullScreen() { presentation().toggleFullScreen(); }

// A digit's press keeps the strip up as the seek indicator until its release.
void PlayerWindowController::beginKeyboardSeekIndicatorHold() { presentation().beginKeyboardSeekIndicatorHold(); }

void PlayerWindowController::endKeyboardSeekIndicatorHold() { presentation().endKeyboardSeekIndicatorHold(); }

// G: the projection starts, moves on or stops; its indicator and the
// menus follow, as they show what changed.
void PlayerWindowController::toggleProjection()
{
    projectionCoordinator().toggle(window_.get(), *playback_, mediaReplacement().livePlaybacks(), privacyShutterIsActive_);
    volumeCoordinator().synchronizeProjectionIndicator();
    revalidateMenus();
}

void PlayerWindowController::toggleControls() { presentation().toggleControls(); }

// Z: the menu's command, with its rules, as the menu item would send it.
void PlayerWindowController::resizeToActualSizeAndCenter()
{
    PlayerCommands::perform(*this, { "resizeToActualSizeAndCenter:", std::monostate {}, {}, std::nullopt });
}

void PlayerWindowController::toggleMute() { playback_->setMuted(!playback_->state().isMuted); }

} // namespace orvan
