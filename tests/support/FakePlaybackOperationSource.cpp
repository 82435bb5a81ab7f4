/*
 * Turns each call on the operation source into one line of the call log, with a few calls also
 * leaving a value behind for tests to compare. When the log comes from the fake playback, source
 * lines and playback lines interleave in the order the code under test made them.
 */
#include "FakePlaybackOperationSource.hpp"

#include <utility>

namespace orvan::test {

namespace {

std::string describe(ScrubbingPresentation presentation)
{
    return presentation == ScrubbingPresentation::directControl ? "directControl" : "positionFeedback";
}

} // namespace

std::string describe(const TrackingOperationSelection& selection)
{
    switch (selection.kind()) {
    case TrackingOperationSelection::Kind::track:
        // A missing rate is written as 0; a rate of 1.5 reads "track(rate: 1.5)".
        return "track(rate: " + describe(selection.rate().value_or(0)) + ")";
    case TrackingOperationSelection::Kind::pause:
        return "pause";
    case TrackingOperationSelection::Kind::playAtPreferredSpeed:
        return "playAtPreferredSpeed";
    }
    // Reached only for a kind outside the listed enumerators. With no default label, the compiler
    // can still warn when a new kind is left out of the switch.
    return "?";
}

// The pointer is copied, not moved, because the initializer of log_ reads it afterwards; a move
// would leave it null there and give the source a separate log. A null playback is allowed and
// gets a fresh log.
FakePlaybackOperationSource::FakePlaybackOperationSource(std::shared_ptr<FakePlaybackControlling> playback)
    : currentPlayback(playback)
    , log_(playback ? playback->log() : std::make_shared<CallLog>())
{
}

// Takes any PlaybackControlling, which need not have a log, so the caller supplies one. It must
// not be null, as record() dereferences it unchecked.
FakePlaybackOperationSource::FakePlaybackOperationSource(std::shared_ptr<PlaybackControlling> playback,
    std::shared_ptr<CallLog> log)
    : currentPlayback(std::move(playback))
    , log_(std::move(log))
{
}

void FakePlaybackOperationSource::prepareForPlaybackOperation()
{
    record("prepareForPlaybackOperation()");
    interactionID = Uuid::random();
}

void FakePlaybackOperationSource::beginScrubbingPresentation(ScrubbingPresentation presentation)
{
    record("beginScrubbingPresentation(" + describe(presentation) + ")");
}

void FakePlaybackOperationSource::presentOneShotScrubbingPosition(double from, double to)
{
    record("presentOneShotScrubbingPosition(from: " + describe(from) + ", to: " + describe(to) + ")");
}

void FakePlaybackOperationSource::finishScrubbingPresentation(double position, ScrubbingPresentation presentation)
{
    record("finishScrubbingPresentation(at: " + describe(position) + ", " + describe(presentation) + ")");
}

void FakePlaybackOperationSource::endTrackingOperation(bool resumePlayback)
{
    record("endTrackingOperation(resumePlayback: " + describe(resumePlayback) + ")");
}

void FakePlaybackOperationSource::applyTrackingSelection(const TrackingOperationSelection& selection)
{
    record("applyTrackingSelection(" + describe(selection) + ")");
    // The text in the log rounds the rate to six digits, so the selection itself is kept too for
    // exact comparison.
    appliedSelections.push_back(selection);
}

void FakePlaybackOperationSource::showPlaybackSpeed(double speed)
{
    record("showPlaybackSpeed(" + describe(speed) + ")");
}

} // namespace orvan::test
