// How one published state of the active playback reaches the strip, the
// coordinators, the system services, the window's identity, the privacy
// shutter and the diagnostics overlay, always in the same order.
#include "Controls/Clicks/VideoClickPlaybackCoordinating.hpp"
#include "Controls/Navigation/PlayerNavigationCoordinating.hpp"
#include "Controls/Volume/VolumeCoordinating.hpp"
#include "Diagnostics/Automation/AutomatedPlaybackDiagnosticsCoordinating.hpp"
#include "Diagnostics/Overlay/DiagnosticsDisplayView.hpp"
#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Media/Opening/MediaReplacementCoordinating.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Policy/AppPolicy.hpp"
#include "Presentation/PlayerPresentationCoordinating.hpp"
#include "Presentation/ProjectionCoordinating.hpp"
#include "Shared/NonNumbers.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Controller/Services/RemoteMediaCommanding.hpp"
#include "Window/Controller/Services/SleepPreventing.hpp"
#include "Window/Geometry/PlayerGeometryCoordinating.hpp"
#include "Window/Tracks/TrackSelectionCoordinating.hpp"
#include "Window/Views/Controls/ControlsView.hpp"
#include "Window/Views/PrivacyShutterView.hpp"

namespace orvan {

// Hands a published state to its owners one after another, with the strip's stored state serving
// as the previous one to compare against. What the state does not carry, such as the user-facing
// state, the movement regime and the pending tracks, is asked of playback_ and the coordinators
// along the way. The shutter hangs on one shared flag, privacyShutterIsActive_: engaging and
// revealing change it, and applyMediaIdentityAndVisibility turns it into title, path and views. So
// the flag has to be settled before the identity is applied.
void PlayerWindowController::handleActivePlaybackState(const PlaybackState& state,
    bool preservesControlsDuringTransition, bool isRequestedMedia)
{
    videoClicks().reconcile();
    traceAndReconcilePlaybackState(state);
    // Must be read before updateTransportOwners, which overwrites the strip's state; afterwards
    // the two urls would match and no change would be seen. loadedMediaFileMoved writes the new
    // path into the strip for the same reason, so a renamed file does not count as new media.
    const bool mediaChanged = state.url != controlsView_->playbackState().url;
    updateTransportOwners(state, mediaChanged);
    presentation().playbackIdentityChanged(state);
    presentation().controlsPlaybackStateChanged(state, mediaChanged, preservesControlsDuringTransition);
    updateMediaOwners(state, isRequestedMedia);
    // Playback may have paused while the player was in the background, so the shutter is checked
    // on each state and not just when focus is lost.
    if (!playerHasFocus())
        engagePrivacyShutterIfNeeded();
    applyMediaIdentityAndVisibility(state);
    revalidateMenus();
}

void PlayerWindowController::traceAndReconcilePlaybackState(const PlaybackState& state)
{
    updateDiagnosticsDisplay();
    // Recorded before navigation reconciles, so the held flags are those from before that step.
    // The lambda captures by reference and must run before record returns.
    PlaybackTrace::shared().record(PlaybackTraceCategory::intent, "ui.playbackStateReceived", [&] {
        return PlaybackTraceEvent {
            .position = state.position,
            .state = PlaybackTraceStateSnapshot(state, isMoving(playback_->userFacingPlaybackState())),
            .payload = {
                { "scrubbing", playback_->isScrubbing() },
                { "frameNavigationHeld", navigation().isFrameNavigationHeld() },
                { "timeNavigationHeld", navigation().isTimeNavigationHeld() },
            },
        };
    });
    navigation().reconcilePlaybackState();
}

void PlayerWindowController::updateTransportOwners(const PlaybackState& state, bool mediaChanged)
{
    applyUserFacingPlaybackState(playback_->userFacingPlaybackState());
    // Sound alone is never projected.
    if (state.isAudioOnly())
        stopProjection();
    controlsView_->setMovementRegime(playback_->movementRegime());
    controlsView_->setPlayheadPresentation(playback_->playheadPresentation());
    controlsView_->setPlaybackState(state);
    if (mediaChanged)
        navigation().mediaChanged();
    volumeCoordinator().observe(state);
    // Stored only when it changed: every state carries the volume.
    const double volume = NonNumbers::clamped(state.volume, 0, 100);
    // Compared after clamping: a state at 130 is stored as 100, and the next one at 130 then
    // matches and writes nothing.
    if (persistence_->volume() != volume)
        persistence_->setVolume(volume);
}

void PlayerWindowController::updateMediaOwners(const PlaybackState& state, bool isRequestedMedia)
{
    // A switched video track keeps the window's size until its first frame.
    if (!playback_->isPreparingVideoTrack()) {
        // The member keeps its old value during the call and takes the local's afterwards, so a
        // write to it from inside the call would be lost.
        bool sized = hasSizedCurrentFile_;
        geometry().updateForPlaybackState(state, isRequestedMedia, sized);
        hasSizedCurrentFile_ = sized;
    }
    // Outside the check above, so a pending selection is applied even while a video track is being
    // prepared.
    trackSelection().applyPendingSelection(*playback_, state);
}

void PlayerWindowController::applyUserFacingPlaybackState(UserFacingPlaybackState state)
{
    videoClicks().reconcile();
    // The strip remembers the last user-facing state, so it is read before being set. The trace
    // and sleep prevention act on a difference alone.
    const UserFacingPlaybackState old = controlsView_->userFacingPlaybackState();
    controlsView_->setUserFacingPlaybackState(state);
    if (old != state) {
        PlaybackTrace::shared().record(PlaybackTraceCategory::intent, "intent.userFacingPlaybackChanged", [&] {
            const PlaybackState current = playback_->state();
            return PlaybackTraceEvent {
                .position = current.position,
                .state = PlaybackTraceStateSnapshot(current, isMoving(state)),
                .payload = { { "old", name(old) }, { "new", name(state) } },
            };
        });
        // Playing and tracking keep the system and the display awake.
        if (sleepPrevention_)
            sleepPrevention_->setActive(isMoving(state));
    }
    // Runs even when old equals state, since the playback state sent along can differ while the
    // user-facing one stays paused or playing.
    if (remoteCommands_)
        remoteCommands_->update(playback_->state(), state);
    revalidateMenus();
}

// Engages for paused media in stealth mode without focus; media that is not paused stays in view.
// It never clears the flag, which is left to revealPrivacyShutter.
void PlayerWindowController::engagePrivacyShutterIfNeeded()
{
    if (!isStealthMode() || playerHasFocus())
        return;
    const PlaybackState state = playback_->state();
    if (!state.hasMedia() || playback_->userFacingPlaybackState() != UserFacingPlaybackState::paused)
        return;
    privacyShutterIsActive_ = true;
    applyMediaIdentityAndVisibility(state);
}

// Focus is not checked here: if the player is still paused and unfocused in stealth mode, the next
// published state engages the shutter again.
void PlayerWindowController::revealPrivacyShutter()
{
    if (!privacyShutterIsActive_)
        return;
    privacyShutterIsActive_ = false;
    applyMediaIdentityAndVisibility(playback_->state());
}

void PlayerWindowController::applyMediaIdentityAndVisibility(const PlaybackState& state)
{
    // Without media there is no name to hide, so the title follows the url again even if the flag
    // is still set. The shutter views below go by the flag alone.
    const bool identityHidden = privacyShutterIsActive_ && state.hasMedia();
    if (window_) {
        if (identityHidden)
            window_->setWindowTitle(QStringLiteral("Orvan (Stealth Mode)"));
        else
            window_->setWindowTitle(
                state.url ? QString::fromStdString(state.url->filename().string()) : QStringLiteral("Orvan"));
        // The path would give the file away as much as the title does. For /films/a.mkv the window
        // gets the title a.mkv and the full path, or the stealth title and an empty path when
        // hidden.
        window_->setWindowFilePath(
            !identityHidden && state.url ? QString::fromStdString(state.url->string()) : QString());
    }
    privacyShutterView_->setActive(privacyShutterIsActive_, true);
    // Null when there is no projected shutter to update; toggleProjection passes the current flag
    // along when it toggles.
    if (PrivacyShutterView* projected = projectionCoordinator().privacyShutterView())
        projected->setActive(privacyShutterIsActive_, true);
    const bool showsVideo = state.hasVideo();
    if (QWidget* video = playback_->videoView())
        video->setVisible(showsVideo);
    // The projection's view shows only inside a projection window.
    if (QWidget* projection = playback_->projectionVideoView(); projection && projection->parentWidget())
        projection->setVisible(showsVideo);
    // Comes after setWindowTitle, so it works on the title just set.
    presentation().applyPureWhiteWindowTitle();
}

void PlayerWindowController::updateDiagnosticsDisplay()
{
    const bool visible
        = AppPolicy::Experimental::diagnosticsDisplay() || automatedPlaybackDiagnosticsCoordinator().isRunning();
    // Hiding does not stop the feed: the snapshot below is passed on either way.
    diagnosticsDisplayView_->setHidden(!visible);
    showPlaybackDiagnostics(playback_->playbackDiagnosticsSnapshot());
}

void PlayerWindowController::showPlaybackDiagnostics(const PlaybackDiagnosticsSnapshot& snapshot)
{
    diagnosticsDisplayView_->show(snapshot, automatedPlaybackDiagnosticsCoordinator().progressPercent());
    // Pinned to the top left of the root view.
    diagnosticsDisplayView_->move(0, 0);
}

} // namespace orvan
