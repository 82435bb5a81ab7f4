/*
 * Chooses the position the strip stands for from three sources: a target in requested_ comes
 * first, then playheadPresentation_, then the last playback state. A target comes in through
 * presentRequestedPosition and goes out through clearRequestedPositionPresentation, when a
 * settlement is applied, a new state acknowledges it, or it is cancelled. While it is held or a
 * drag runs, incoming states cannot acknowledge it. The drawn position is worked back from
 * playheadCentre_, so it is only as current as the last layout.
 */
#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Platform/Threads/Scheduler.hpp"
#include "Shared/NonNumbers.hpp"
#include "Window/Views/Controls/ControlsView.hpp"
#include "Window/Views/ScrubberPlayheadView.hpp"

#include <QWindow>

#include <cmath>

// Where the strip's playhead stands: a requested position until the
// playback confirms it, else the playhead presentation; the state
// assignment, the drawn playhead handed back to the playback, and the
// trace records of all of it.
namespace orvan {

namespace {

PlaybackTrace& trace() { return PlaybackTrace::shared(); }

// Passed to requested_.present as a function, which leaves it to that call whether a new ID is
// drawn.
std::uint64_t nextOperationID() { return trace().makeOperationID(); }

// Only the URL counts, so a new state for the same URL keeps a pending target.
bool sameMedia(const PlaybackState& a, const PlaybackState& b) { return a.url == b.url; }

} // namespace

// MARK: - Requested position

void ControlsView::presentRequestedPosition(double position)
{
    const auto installation = requested_.present(position, displayedPlaybackState_.position,
        displayedPlaybackState_.duration, nextOperationID);
    // Later requests of the same presentation (every scrub column) are not traced.
    if (installation.isFirst)
        recordRequestedPosition("seek.requestedPositionInstalled", installation.origin, position,
            installation.operationID);
}

void ControlsView::positionOperationSettled(double position)
{
    // Any result other than applied leaves the target on screen.
    if (requested_.settle(position) == RequestedPositionState::Settlement::applied)
        acknowledgeSettlement(position);
}

void ControlsView::acknowledgeSettlement(double position)
{
    // A settlement ends the presentation however far it lies from the
    // request; a large difference is only traced.
    const double requested = *requested_.position();
    // These events are built before record is called, so the check spares that work while tracing
    // is off.
    if (trace().isEnabled()) {
        if (!RequestedPositionState::isWithinTolerance(requested, position))
            trace().record(PlaybackTraceCategory::presentation, "invariant.requestedPositionSettlementMismatch",
                PlaybackTraceEvent {
                    .operationID = requested_.operationID(),
                    .position = displayedPlaybackState_.position,
                    .requestedPosition = requested,
                    .payload = { { "settledPosition", position } },
                });
        trace().record(PlaybackTraceCategory::seek, "seek.requestedPositionAcknowledged",
            PlaybackTraceEvent {
                .operationID = requested_.operationID(),
                .position = position,
                .requestedPosition = requested,
                .payload = { { "reason", "positionOperationSettled" } },
            });
    }
    // Has to come last, because the events above read the operation ID from requested_. False
    // marks a normal end, so only the removal is traced.
    clearRequestedPositionPresentation(false);
}

void ControlsView::setKeepsRequestedPositionPresentation(bool keeps)
{
    // Letting go of the hold can hand back a settlement, which then takes the same path as one
    // that has just arrived.
    if (const auto settlement = requested_.setHeld(keeps))
        positionOperationSettled(*settlement);
}

void ControlsView::clearRequestedPositionPresentation(bool cancelled)
{
    // Both records read requested_, so they come before the clear. A cancelled target is traced
    // twice, as cancelled and then as removed; without an operation ID nothing is traced, but the
    // clear still runs.
    if (const auto operationID = requested_.operationID()) {
        if (cancelled)
            recordRequestedPosition("seek.requestedPositionCancelled", displayedPlaybackState_.position,
                requested_.position(), operationID);
        recordRequestedPosition("seek.requestedPositionRemoved", displayedPlaybackState_.position,
            requested_.position(), operationID);
    }
    requested_.clear();
}

void ControlsView::resolveDirectScrubPosition(const ApproximateSeekResolution& resolution)
{
    // The exact comparison drops answers to outdated targets. If 12.5 resolves to 12.48, the
    // target moves to 12.48; if the target has gone on to 14 meanwhile, the answer for 12.5 is
    // ignored.
    if (!requested_.isHeld() && requested_.position() == resolution.requestedPosition)
        requested_.present(resolution.resolvedPosition, displayedPlaybackState_.position,
            displayedPlaybackState_.duration, nextOperationID);
}

void ControlsView::recordRequestedPosition(std::string_view name, std::optional<double> position,
    std::optional<double> requested, std::optional<std::uint64_t> operationID) const
{
    trace().record(PlaybackTraceCategory::seek, name, [&] {
        return PlaybackTraceEvent { .operationID = operationID, .position = position, .requestedPosition = requested };
    });
}

// MARK: - Playback state

void ControlsView::setPlaybackState(const PlaybackState& state)
{
    // The new state is in place before anything else runs, so a cancellation caused by new media
    // is traced with the new state's position.
    const PlaybackState previous = std::exchange(displayedPlaybackState_, state);
    if (!sameMedia(previous, state))
        clearRequestedPositionPresentation(true);
    const double now = scheduler_.now();
    // Read after the media check, so a target cancelled there is neither sampled nor acknowledged
    // below, and copied so that the values outlive the clear.
    const auto requested = requested_.position();
    const auto operationID = requested_.operationID();
    const bool expectedPlaying = userFacingPlaybackState_ != UserFacingPlaybackState::paused;
    if (requested && operationID)
        trace().record(PlaybackTraceCategory::seek, "seek.requestedPositionSampled", [&] {
            return PlaybackTraceEvent {
                .operationID = operationID,
                .position = state.position,
                .requestedPosition = requested,
                .state = PlaybackTraceStateSnapshot(state, expectedPlaying),
            };
        });
    stateReceivedAt_ = now;
    // During a drag or a hold, a state that happens to match the target must not end it, or the
    // playhead would leave the pointer or the held position.
    if (!isDragging_ && !requested_.isHeld() && requested_.isAcknowledgedBy(state.position, state.duration, state.isAtEnd)) {
        if (operationID)
            recordRequestedPosition("seek.requestedPositionAcknowledged", state.position, requested, operationID);
        clearRequestedPositionPresentation(false);
    }
    refreshGlyph();
    updatePrecisionDisplay();
}

// MARK: - Queries

bool ControlsView::hasRequestedPositionPresentation() const
{
    // A hold or a drag counts even without a target: a press on the playhead's own column starts a
    // drag but presents no position.
    return requested_.isPresented() || requested_.isHeld() || isDragging_;
}

double ControlsView::keyboardSeekBasePosition() const
{
    // Starting from the pending target lets quick steps add up: with playback still at 20 and a
    // target of 30, a step of 5 leads to 35, not 25.
    if (const auto requested = requested_.position())
        return *requested;
    if (playheadPresentation_)
        return playheadPresentation_->position(scheduler_.now(), displayedPlaybackState_.duration,
            displayedPlaybackState_.position);
    return displayedPlaybackState_.position;
}

double ControlsView::seekHistoryDeparturePosition(double currentPlaybackPosition, bool playbackIsMoving) const
{
    // Once a settlement is known, moving playback departs from where it is now and resting
    // playback from the settled position. Before that the request's origin is used, or the current
    // position if there is none.
    if (const auto settlement = requested_.settlement())
        return playbackIsMoving ? currentPlaybackPosition : *settlement;
    return requested_.origin().value_or(currentPlaybackPosition);
}

double ControlsView::displayedPlayheadPosition() const
{
    if (!(width() > 0))
        return 0;
    // The reverse of placing the playhead: a centre at 150 in a width of 600 with a duration of
    // 120 gives 30.
    return playheadCentre_.x() / width() * displayedPlaybackState_.duration;
}

double ControlsView::timelineWidthInBackingPixels() const { return width() * devicePixelRatioF(); }

double ControlsView::playheadTargetLag() const
{
    const double duration = displayedPlaybackState_.duration;
    const double pixels = timelineWidthInBackingPixels();
    if (!(std::isfinite(duration) && duration > 0))
        return 0;
    if (!(std::isfinite(pixels) && pixels > 0))
        return 1;
    // The share of the duration that one device pixel covers, at most 1: 600 over 1200 pixels
    // gives 0.5, while 7200 over 1200 would be 6 and gives 1.
    return NonNumbers::minimum(duration / pixels, 1);
}

bool ControlsView::isOnScreen() const
{
    const QWidget* top = window();
    // A strip that is its own top-level window does not count, and a visible window must also be
    // exposed by the platform.
    return top && top != this && top->isVisible() && top->windowHandle() && top->windowHandle()->isExposed();
}

std::optional<PresentedPlayheadSample> ControlsView::presentedPlayheadSample() const
{
    // While a target is shown, the playhead does not stand where its source puts it, so no sample
    // pairs the two.
    if (requested_.position() || !playheadPresentation_ || !(width() > 0) || !isOnScreen()
        || isHiddenOrHasHiddenAncestor() || !(onScreenOpacity() > 0))
        return std::nullopt;
    return PresentedPlayheadSample { playheadPresentation_->source, displayedPlayheadPosition() };
}

// MARK: - Playhead trace

void ControlsView::recordPlayheadPresentation(bool appliedLayout) const
{
    if (!trace().isEnabled())
        return;
    using Source = PlaybackPlayheadSource;
    std::string source = "state";
    std::optional<MediaSessionID> mediaSession;
    PlaybackTraceValue anchorGeneration = PlaybackTraceValue::null();
    PlaybackTraceValue transportGeneration = PlaybackTraceValue::null();
    // Same precedence as on screen: a target hides whatever the presentation's source is.
    if (requested_.position()) {
        source = "requested";
    } else if (playheadPresentation_) {
        const Source& presented = playheadPresentation_->source;
        if (presented.as<Source::PrimaryClock>())
            source = "engineDriven";
        else if (presented.as<Source::SettlingPause>())
            source = "settlingPause";
        else if (presented.as<Source::Paused>())
            source = "stablePaused";
        else
            source = "logical";
    }
    // Filled in even when the source is "requested". A paused source gives the anchor's
    // generation, another source with a token gives the transport's, so at most one of the two is
    // set.
    if (playheadPresentation_) {
        const Source& presented = playheadPresentation_->source;
        if (const auto* paused = presented.as<Source::Paused>()) {
            mediaSession = paused->anchor.mediaSessionID;
            anchorGeneration = paused->anchor.generation;
        } else if (const auto token = presented.token()) {
            mediaSession = token->mediaSessionID();
            transportGeneration = token->generation().rawValue();
        }
    }
    // Asked only when the presentation named no session.
    if (!mediaSession && playheadMediaSessionID)
        mediaSession = playheadMediaSessionID();
    // Without an applied layout the playhead's centre may be out of date, so the event says not
    // visible and leaves the position out.
    const bool visible = appliedLayout && width() > 0 && isOnScreen() && !isHiddenOrHasHiddenAncestor()
        && onScreenOpacity() > 0;
    trace().record(PlaybackTraceCategory::playhead, "playhead.presented",
        PlaybackTraceEvent {
            .operationID = requested_.operationID(),
            .position = appliedLayout ? std::optional(displayedPlayheadPosition()) : std::nullopt,
            .requestedPosition = requested_.position(),
            .state = PlaybackTraceStateSnapshot(displayedPlaybackState_,
                userFacingPlaybackState_ != UserFacingPlaybackState::paused),
            .payload = {
                { "visualPositionBase", displayedPlaybackState_.position },
                { "stateReceivedAt", stateReceivedAt_ },
                { "visible", visible },
                { "source", source },
                { "mediaSessionID",
                    mediaSession ? PlaybackTraceValue(mediaSession->rawValue().toString()) : PlaybackTraceValue::null() },
                { "anchorGeneration", anchorGeneration },
                { "transportGeneration", transportGeneration },
            },
        });
}

} // namespace orvan
