/*
 * Turns a finished frame step into decoder evidence once the caller supplies the position at which
 * the engine stopped.
 */
#include "Playback/Engine/Commands/Receipts/MPVNativeStepReceipt.hpp"

#include "Diagnostics/Trace/Semantic/Observers/PlaybackTraceDiscreteCandidateClassifier.hpp"

#include <cmath>

namespace orvan {

std::optional<MPVDecoderFrameEvidence> MPVNativeStepReceipt::stoppedFrameEvidence(double position) const
{
    if (!ticket.isCurrent() || !std::isfinite(position))
        return std::nullopt;
    // The stop is judged against origin alone; shownOrigin and landedPicture play no part, and any
    // classification other than the expected direction yields no evidence.
    const auto classification = PlaybackTraceDiscreteCandidateClassifier::classify(
        direction == KeyboardNavigationDirection::forward ? "forward" : "backward", origin, position);
    if (classification.kind != PlaybackTraceDiscreteCandidateKind::expectedDirection)
        return std::nullopt;
    return MPVDecoderFrameEvidence {
        .ticket = ticket,
        .commandID = commandID,
        .command = MPVDecoderFrameEvidence::NativeFrameStep { origin, direction },
        .paused = true,
        .settledEnginePosition = position,
    };
}

} // namespace orvan
