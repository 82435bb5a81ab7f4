// The controller as the key table's player. The keys whose coordinators do
// not exist yet do what the playback alone can: M mutes; the others do
// nothing until their coordinators serve them. The track keys are in
// PlayerWindowControllerTracks.cpp.
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Presentation/PlayerPresentationCoordinating.hpp"
#include "Window/Controller/PlayerWindowController.hpp"

namespace orvan {

PlaybackState PlayerWindowController::playbackState() const { return playback_->state(); }

void PlayerWindowController::toggleFullScreen() { presentation().toggleFullScreen(); }

// A digit's press keeps the strip up as the seek indicator until its release.
void PlayerWindowController::beginKeyboardSeekIndicatorHold() { presentation().beginKeyboardSeekIndicatorHold(); }

void PlayerWindowController::endKeyboardSeekIndicatorHold() { presentation().endKeyboardSeekIndicatorHold(); }

void PlayerWindowController::toggleMute() { playback_->setMuted(!playback_->state().isMuted); }

} // namespace orvan
