#include "Controls/Clicks/VideoClickPlaybackCoordinator.hpp"

#include "Controls/Navigation/PlayerNavigationCoordinating.hpp"
#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Media/Export/FrameExportCoordinating.hpp"
#include "Media/Opening/MediaReplacementCoordinating.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Playback/Model/Control/Operations/PlaybackOperations.hpp"
#include "Policy/AppPolicy.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Views/PlayerRootView.hpp"

#include <QGuiApplication>
#include <QStyleHints>

namespace orvan {

double VideoClickTiming::systemDoubleClickInterval()
{
    return QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0;
}

double VideoClickTiming::policyWaitWhenPlaying() { return AppPolicy::Playback::VideoClick::waitForDoubleClickWhenPlaying(); }

double VideoClickTiming::policyWaitWhenPaused() { return AppPolicy::Playback::VideoClick::waitForDoubleClickWhenPaused(); }

VideoClickPlaybackCoordinator::VideoClickPlaybackCoordinator(PlayerWindowController& player, Scheduler& scheduler,
    VideoClickTiming timing)
    : player_(player)
    , scheduler_(scheduler)
    , timing_(std::move(timing))
{
}

std::unique_ptr<VideoClickPlaybackCoordinating> VideoClickPlaybackCoordinator::make(PlayerWindowController& player)
{
    return std::make_unique<VideoClickPlaybackCoordinator>(player, player.scheduler());
}

bool VideoClickPlaybackCoordinator::refusesClicks() const
{
    // Sound files never toggle by a click: there is no picture to click on.
    return !player_.playback()->state().hasVideo() || player_.mediaReplacement().isTransitioning()
        || player_.frameExportCoordinator().isExporting();
}

bool VideoClickPlaybackCoordinator::hasDoubleClickCandidate() const
{
    return player_.rootView().hasVideoDoubleClickCandidate();
}

void VideoClickPlaybackCoordinator::begin()
{
    // The click before this one is settled first: a held-back toggle that
    // is still current happens now, and an applied one can no longer be
    // taken back.
    if (pending_ && pending_->effect == Effect::grace)
        toggleGraceExpired(pending_->id);
    pending_.reset();

    if (refusesClicks())
        return;
    player_.revealPrivacyShutter();

    const auto& playback = player_.playback();
    const PlaybackState state = playback->state();
    const UserFacingPlaybackState userFacing = playback->userFacingPlaybackState();
    PlaybackTrace::shared().record(PlaybackTraceCategory::input, "video.clicked", [&] {
        return PlaybackTraceEvent {
            .position = state.position,
            .state = PlaybackTraceStateSnapshot(state, userFacing != UserFacingPlaybackState::paused),
        };
    });

    const Uuid id = Uuid::random();
    const double interval = timing_.doubleClickInterval();
    const double recognitionDeadline = scheduler_.now() + interval;
    const double wait
        = userFacing == UserFacingPlaybackState::paused ? timing_.waitWhenPaused() : timing_.waitWhenPlaying();
    // Written out so that a wait or an interval that is not a number, like
    // none at all, toggles at once.
    const bool holdsBack = interval > 0 && wait > 0;
    const double graceDelay = interval < wait ? interval : wait;
    if (!holdsBack || playback->isScrubbing() || state.isAtEnd) {
        applyToggle(id, recognitionDeadline);
    } else {
        pending_ = Pending {
            .id = id,
            .recognitionDeadline = recognitionDeadline,
            .snapshot = CancelledPlaybackToggleSnapshot::performing(player_.navigation(), {}),
            .effect = Effect::grace,
        };
        graceTimer_ = scheduler_.after(graceDelay, [this, id] { toggleGraceExpired(id); });
    }
    recognitionTimer_ = scheduler_.after(interval, [this, id] { recognitionExpired(id); });
}

void VideoClickPlaybackCoordinator::toggleGraceExpired(const Uuid& id)
{
    reconcile();
    if (!pending_ || pending_->id != id || pending_->effect != Effect::grace)
        return;
    const double recognitionDeadline = pending_->recognitionDeadline;
    pending_.reset();
    applyToggle(id, recognitionDeadline);
}

void VideoClickPlaybackCoordinator::applyToggle(const Uuid& id, double recognitionDeadline)
{
    PlayerNavigationCoordinating& source = player_.navigation();
    // The interaction id is read after the toggle, so that its own
    // operation leaves the snapshot current.
    CancelledPlaybackToggleSnapshot snapshot
        = CancelledPlaybackToggleSnapshot::performing(source, [&source] { PlaybackOperations::togglePlayPause(source); });
    if (scheduler_.now() < recognitionDeadline || hasDoubleClickCandidate())
        pending_ = Pending { .id = id, .recognitionDeadline = recognitionDeadline, .snapshot = std::move(snapshot), .effect = Effect::applied };
}

void VideoClickPlaybackCoordinator::recognitionExpired(const Uuid& id)
{
    if (!pending_ || pending_->id != id)
        return;
    // A second press still held may yet be a double click.
    if (hasDoubleClickCandidate())
        return;
    // A held-back toggle waits for its own grace to end.
    if (pending_->effect == Effect::applied)
        pending_.reset();
}

void VideoClickPlaybackCoordinator::doubleClick()
{
    reconcile();
    if (!pending_)
        return;
    const Pending taken = std::move(*pending_);
    pending_.reset();
    // A held-back toggle is dropped unperformed; an applied one is put back.
    // The restore runs on by itself; nothing here cancels it.
    if (taken.effect == Effect::applied)
        restoreCancelledPlaybackToggle(taken.snapshot, player_.sharedNavigation());
}

void VideoClickPlaybackCoordinator::abandonDoubleClickCandidate()
{
    if (!pending_)
        return;
    if (pending_->effect == Effect::applied) {
        pending_.reset();
        return;
    }
    // The held-back toggle still happens when its wait ends, but is then
    // no longer revertible unless a new candidate is held by that time.
    pending_->recognitionDeadline = scheduler_.now();
}

void VideoClickPlaybackCoordinator::reconcile()
{
    if (!pending_)
        return;
    const auto& playback = player_.playback();
    const PlaybackState state = playback->state();
    const CancelledPlaybackToggleSnapshot& snapshot = pending_->snapshot;
    bool stays = snapshot.isCurrent(&player_.navigation()) && state.hasVideo() && !state.isAtEnd
        && !player_.mediaReplacement().isTransitioning() && !player_.frameExportCoordinator().isExporting();
    // What a held-back toggle would act on must not have moved meanwhile.
    if (stays && pending_->effect == Effect::grace)
        stays = playback->userFacingPlaybackState() == snapshot.userFacingState
            && playback->selectedTrackingRate() == snapshot.trackingRate && !playback->isScrubbing();
    if (!stays)
        pending_.reset();
}

} // namespace orvan
