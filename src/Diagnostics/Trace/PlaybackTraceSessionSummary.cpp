/*
 * Closes a session's trace with one record of totals, then one record per entry handoff and one
 * per exit handoff, all read from the shared semantic state. Unfinished work is settled first,
 * because it can still add to that state. The caller holds the recorder's lock and the session is
 * still open, otherwise the records would be dropped.
 */
#include "Diagnostics/Trace/PlaybackTraceSessionSummary.hpp"

#include "Diagnostics/Trace/PlaybackTraceOwnership.hpp"
#include "Diagnostics/Trace/PlaybackTracePostCompletion.hpp"

#include <cstdint>

namespace orvan {

void PlaybackTraceSessionSummary::append()
{
    PlaybackTracePostCompletion(state_, sink_).end("sessionStopped");
    // Has to precede the totals: with two exits stored and a resume pending, exitHandoffCount
    // becomes 3 and three exitHandoff records follow.
    settlePendingResume();

    sink_.appendDerivedLocked(PlaybackTraceCategory::summary, "session.summary",
        { .payload = {
              { "samePositionFirstCandidates", state_.samePositionFirstCandidates },
              { "wrongDirectionFirstCandidates", state_.wrongDirectionFirstCandidates },
              { "postCompletionPublications", state_.postCompletionPublications },
              { "postCompletionDraws", state_.postCompletionDraws },
              { "entryHandoffCount", static_cast<std::int64_t>(state_.entrySummaries.size()) },
              { "exitHandoffCount", static_cast<std::int64_t>(state_.exitSummaries.size()) },
          } });
    // Derived records are not fed back to the semantic observer, so appending does not change the
    // list being walked.
    for (const auto& payload : state_.entrySummaries)
        sink_.appendDerivedLocked(PlaybackTraceCategory::summary, "session.summary.entryHandoff", { .payload = payload });
    for (const auto& payload : state_.exitSummaries)
        sink_.appendDerivedLocked(PlaybackTraceCategory::summary, "session.summary.exitHandoff", { .payload = payload });
}

void PlaybackTraceSessionSummary::settlePendingResume()
{
    if (!state_.pendingResume)
        return;
    const auto pending = std::move(*state_.pendingResume);
    // Moving the value out leaves the optional engaged; without the reset a second call would
    // count the same resume again.
    state_.pendingResume.reset();

    // A resume that no running sample confirmed still counts as a return to
    // playback, marked as unconfirmed.
    PlaybackTraceOwnership ownership(state_, sink_);
    auto payload = ownership.payload(ownership.rendererContext());
    payload["sourceMode"] = pending.sourceMode;
    payload["logicalPosition"] = traceValueOrNull(pending.logicalPosition);
    payload["enginePositionBeforeResume"] = traceValueOrNull(pending.enginePosition);
    payload["correctiveSeek"] = pending.correctiveSeek;
    payload["seekTarget"] = traceValueOrNull(pending.seekTarget);
    // Null, not zero, since a zero difference would read as an exact resume.
    payload["resumePosition"] = PlaybackTraceValue::null();
    payload["resumePositionDifference"] = PlaybackTraceValue::null();
    payload["resolution"] = "sessionStoppedBeforeResumeSample";
    state_.exitSummaries.push_back(std::move(payload));
}

} // namespace orvan
