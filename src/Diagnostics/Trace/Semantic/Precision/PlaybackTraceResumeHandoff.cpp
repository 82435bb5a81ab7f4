/*
 * Closes a pending resume by taking it out of the shared state and combining what the request said
 * with the renderer's context at this moment and the position where playback resumed.
 */
#include "Diagnostics/Trace/Semantic/Precision/PlaybackTraceResumeHandoff.hpp"

#include "Diagnostics/Trace/Semantic/Ownership/PlaybackTraceOwnership.hpp"

#include <utility>

namespace orvan {

std::optional<PlaybackTraceResumeHandoff::Resolved> PlaybackTraceResumeHandoff::resolve(
    std::optional<double> resumePosition)
{
    if (!state_.pendingResume)
        return std::nullopt;
    // Moving the value out leaves the optional engaged, so the reset is needed. With it, a resume
    // resolves once and a second call returns nothing.
    auto pending = std::move(*state_.pendingResume);
    state_.pendingResume.reset();

    PlaybackTraceOwnership ownership(state_, sink_);
    auto payload = ownership.payload(ownership.rendererContext());
    payload["sourceMode"] = pending.sourceMode;
    payload["logicalPosition"] = traceValueOrNull(pending.logicalPosition);
    payload["enginePositionBeforeResume"] = traceValueOrNull(pending.enginePosition);
    payload["correctiveSeek"] = pending.correctiveSeek;
    payload["seekTarget"] = traceValueOrNull(pending.seekTarget);
    payload["resumePosition"] = traceValueOrNull(resumePosition);
    payload["resumePositionDifference"] = PlaybackTraceOwnership::difference(resumePosition, pending.logicalPosition);
    return Resolved { std::move(pending), std::move(payload) };
}

} // namespace orvan
