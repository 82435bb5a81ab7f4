#pragma once

#include "Playback/Model/Identities/PlaybackOperationSource.hpp"
#include "Playback/Model/Positioning/ApproximateSeekPolicy.hpp"
#include "Playback/Model/Positioning/CommittedScrubPurpose.hpp"
#include "Playback/Model/Positioning/CommittedScrubResult.hpp"
#include "Playback/Model/Positioning/ScrubbingPresentation.hpp"
#include "Playback/Model/State/Movement/OrderedFramePresentation.hpp"

#include <cstdint>
#include <optional>

namespace orvan::ScrubbingOperations {

// How the input side scrubs and jumps: the timeline strip's drags, scroll
// gestures, percentage and seek keys, menu seeks and the automated
// diagnostics all come through here, never to the position operations
// directly. The functions keep the playback's scrubbing flag, clamp
// positions to the media (below 0 or not a number is 0; beyond a known
// duration, the duration), record the timeline's trace events and tell the
// source when to show and finish its scrubbing presentation. No state of
// their own; main thread only. Input that arrives while no scrub runs is
// ignored after its trace event.

// False when no media is loaded, a frame is being exported or a scrub
// already runs; "timeline.scrubBegan" is recorded either way.
bool startScrubbing(PlaybackOperationSource& source, ScrubbingPresentation presentation);
// The trace records the target as given; the playback gets it clamped.
void updateScrubbing(PlaybackOperationSource& source, double target, bool evenIfDisplayed,
    std::optional<OrderedFramePresentation::Direction> presentationDirection, const ApproximateSeekPolicy& seekPolicy);
// Ends through the committed path when the accepted target is kept, else
// settles on the final cursor position.
void endScrubbing(PlaybackOperationSource& source, double position, ScrubbingPresentation presentation,
    CommittedScrubPurpose purpose, bool keepsAcceptedTarget);
void endCommittedScrubbing(PlaybackOperationSource& source, double position, CommittedScrubPurpose purpose,
    ScrubbingPresentation presentation);
void cancelScrubbing(PlaybackOperationSource& source);
// A one-shot jump; only on media with a positive duration. A jump to where
// the playback already is, without a video track to acquire, commits at
// once without a target.
void scrubToPosition(PlaybackOperationSource& source, double position, std::optional<std::int64_t> videoTrackID);
// The playback reported a settled committed scrub: it plays or tracks on
// from there, as the user-facing state says.
void committedScrubbingSettled(PlaybackOperationSource& source, const CommittedScrubResult& result);

} // namespace orvan::ScrubbingOperations
