// The controller as the key table's player: each key goes to the
// coordinator that serves it. The track keys are in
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

// Up and Down, held or tapped, and M with its hold.
void PlayerWindowController::beginKeyboardVolumeAdjustment(
    std::uint16_t keyCode, double direction, KeyModifierFlags modifiers)
{
    volumeCoordinator().beginKeyboardAdjustment(keyCode, direction, modifiers);
}

void PlayerWindowController::beginContinuousKeyboardVolumeAdjustment()
{
    volumeCoordinator().beginContinuousKeyboardAdjustment();
}

void PlayerWindowController::endKeyboardVolumeAdjustment(std::uint16_t keyCode)
{
    volumeCoordinator().endKeyboardAdjustment(keyCode);
}

void PlayerWindowController::endActiveKeyboardVolumeAdjustment() { volumeCoordinator().endActiveKeyboardAdjustment(); }

void PlayerWindowController::keyboardVolumeModifiersChanged(KeyModifierFlags modifiers)
{
    volumeCoordinator().modifiersChanged(modifiers);
}

void PlayerWindowController::toggleMute() { volumeCoordinator().toggleMute(); }

void PlayerWindowController::beginMuteKeyHold() { volumeCoordinator().beginMuteKeyHold(); }

void PlayerWindowController::endMuteKeyHold() { volumeCoordinator().endMuteKeyHold(); }

} // namespace orvan
