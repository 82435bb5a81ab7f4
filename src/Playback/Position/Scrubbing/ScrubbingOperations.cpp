/*
 * Drives a scrub through start, target updates and an end or cancellation, with the playback's
 * scrubbing flag deciding which calls take effect. Starting raises the flag, opens a position
 * session and pauses the engine; ending lowers it and gives the same clamped position to the
 * playback and to the source's presentation. A one-shot jump runs start, an optional update and a
 * committed end in one call. The engine paused at the start is set moving again in the settled
 * handler, which follows the user-facing state.
 */
#include "Playback/Position/Scrubbing/ScrubbingOperations.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Playback/Model/State/PlaybackPolicy.hpp"

#include <string>

namespace orvan::ScrubbingOperations {

namespace {

// With a duration of 60, a position of 75 becomes 60 and -3 becomes 0.
double clampedToMedia(double position, const PlaybackState& state)
{
    return PlaybackPolicy::clampedSeek(position, state.duration);
}

// No playback counts as not scrubbing, so callers may dereference the pointer once this returns
// true.
bool isScrubbing(const PlaybackPositionControlling* playback) { return playback && playback->isScrubbing(); }

void finishScrubbing(PlaybackOperationSource& source, PlaybackControlling& playback, double position,
    CommittedScrubPurpose purpose, ScrubbingPresentation presentation, bool committed)
{
    // Lowered before the finishing calls, so an end or update that arrives during them finds no
    // scrub and does not finish it twice.
    playback.setScrubbing(false);
    const double clamped = clampedToMedia(position, playback.state());
    if (committed) {
        playback.finishCommittedScrubPosition(clamped, purpose);
    } else {
        playback.finishContinuousScrubPosition(clamped, purpose);
    }
    source.finishScrubbingPresentation(clamped, presentation);
}

} // namespace

bool startScrubbing(PlaybackOperationSource& source, ScrubbingPresentation presentation)
{
    const auto playback = source.playback();
    PlaybackTrace::shared().record(PlaybackTraceCategory::input, "timeline.scrubBegan", [&] {
        PlaybackTraceEvent event;
        if (playback) {
            // One copy of the state feeds both fields, so the position and the snapshot describe
            // the same moment.
            const PlaybackState state = playback->state();
            event.position = state.position;
            event.state = PlaybackTraceStateSnapshot(state);
        }
        return event;
    });
    // The null test must come first, as the later conditions dereference the playback. A refused
    // start returns before the source is prepared or its presentation begins.
    if (!playback || !playback->state().hasMedia() || source.isExportingFrame() || playback->isScrubbing()) {
        return false;
    }
    source.prepareForPlaybackOperation();
    source.beginScrubbingPresentation(presentation);
    playback->setScrubbing(true);
    playback->beginScrubPositionSession();
    playback->pauseEngineForScrubbing();
    return true;
}

void updateScrubbing(PlaybackOperationSource& source, double target, bool evenIfDisplayed,
    std::optional<OrderedFramePresentation::Direction> presentationDirection, const ApproximateSeekPolicy& seekPolicy)
{
    const auto playback = source.playback();
    PlaybackTrace::shared().record(PlaybackTraceCategory::input, "timeline.scrubChanged", [&] {
        PlaybackTraceEvent event { .requestedPosition = target };
        if (playback) {
            event.position = playback->state().position;
        }
        if (presentationDirection) {
            event.payload = { { "direction",
                std::string(*presentationDirection == OrderedFramePresentation::Direction::backward ? "backward"
                                                                                                    : "forward") } };
        }
        return event;
    });
    if (!isScrubbing(playback.get())) {
        return;
    }
    source.prepareForPlaybackOperation();
    // The duration is read anew for each update, so the limit is the one known at this moment.
    playback->replaceScrubPositionTarget(clampedToMedia(target, playback->state()), evenIfDisplayed,
        presentationDirection, seekPolicy);
}

void endScrubbing(PlaybackOperationSource& source, double position, ScrubbingPresentation presentation,
    CommittedScrubPurpose purpose, bool keepsAcceptedTarget)
{
    const auto playback = source.playback();
    PlaybackTrace::shared().record(PlaybackTraceCategory::input, "timeline.scrubEnded", [&] {
        PlaybackTraceEvent event { .requestedPosition = position };
        if (playback) {
            event.position = playback->state().position;
            event.payload = { { "userFacingState", std::string(name(playback->userFacingPlaybackState())) } };
        }
        return event;
    });
    if (isScrubbing(playback.get())) {
        finishScrubbing(source, *playback, position, purpose, presentation, keepsAcceptedTarget);
    }
}

// Records no trace event, unlike endScrubbing. A one-shot jump therefore leaves its began event,
// and a changed event if it had a target to set, but no ended event.
void endCommittedScrubbing(PlaybackOperationSource& source, double position, CommittedScrubPurpose purpose,
    ScrubbingPresentation presentation)
{
    const auto playback = source.playback();
    if (isScrubbing(playback.get())) {
        finishScrubbing(source, *playback, position, purpose, presentation, true);
    }
}

void cancelScrubbing(PlaybackOperationSource& source)
{
    const auto playback = source.playback();
    if (!isScrubbing(playback.get())) {
        return;
    }
    // Cancelling settles on no position and makes no call to the source, where the ending paths do
    // both.
    playback->setScrubbing(false);
    playback->cancelScrubPositionTransaction();
}

void scrubToPosition(PlaybackOperationSource& source, double position, std::optional<std::int64_t> videoTrackID)
{
    const auto playback = source.playback();
    // Written as a negated comparison so that a duration that is not a number is refused along
    // with zero and negative ones.
    if (!playback || !(playback->state().duration > 0)) {
        return;
    }
    // Read before startScrubbing opens a session and pauses the engine, so it is where the jump
    // departs from.
    const double origin = playback->navigationPosition();
    if (!startScrubbing(source, ScrubbingPresentation::positionFeedback)) {
        return;
    }
    // Clamped before the comparison below: at 60 in a 60 second file, a jump to 75 gives target
    // 60, equals the origin and needs no update.
    const double target = clampedToMedia(position, playback->state());
    source.presentOneShotScrubbingPosition(origin, target);
    // A requested video track forces an update even at an unchanged position, and its presence
    // also sets evenIfDisplayed.
    if (videoTrackID || target != origin) {
        updateScrubbing(source, target, videoTrackID.has_value(), std::nullopt,
            videoTrackID ? ApproximateSeekPolicy::videoTrack(*videoTrackID)
                         : ApproximateSeekPolicy::exactWithoutIntermediaryFrames());
    }
    endCommittedScrubbing(source, target, CommittedScrubPurpose::position(), ScrubbingPresentation::positionFeedback);
}

void committedScrubbingSettled(PlaybackOperationSource& source, const CommittedScrubResult& result)
{
    const auto playback = source.playback();
    if (!playback) {
        return;
    }
    switch (playback->userFacingPlaybackState()) {
    case UserFacingPlaybackState::paused:
        return;
    case UserFacingPlaybackState::playing:
        playback->resumePlayingFromPreparedPosition(result.position);
        return;
    case UserFacingPlaybackState::tracking:
        // Without a current tracking rate nothing is resumed here.
        if (const auto rate = source.currentTrackingRate()) {
            playback->resumeTrackingFromPreparedPosition(result.position, *rate);
        }
        return;
    }
}

} // namespace orvan::ScrubbingOperations
