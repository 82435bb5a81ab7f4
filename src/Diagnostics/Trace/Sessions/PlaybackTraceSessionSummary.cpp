/*
 * Settles what the semantic state still has open, then turns its totals into summary records.
 * append() drives it: the post-completion phase and a pending resume are closed first, and only
 * then are the shared state's counters and stored payloads read and handed to the sink.
 */
#include "Diagnostics/Trace/Sessions/PlaybackTraceSessionSummary.hpp"

#include "Diagnostics/Trace/Semantic/Precision/PlaybackTraceResumeHandoff.hpp"
#include "Diagnostics/Trace/Sessions/PlaybackTracePostCompletion.hpp"

#include <cstdint>
#include <utility>

namespace orvan {

void PlaybackTraceSessionSummary::append()
{
    // Both calls come before the counts are read, since settling can add an exit: with two stored
    // and one resume pending, exitHandoffCount is 3.
    PlaybackTracePostCompletion(state_, sink_).end("sessionStopped");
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
    for (const auto& payload : state_.entrySummaries)
        sink_.appendDerivedLocked(PlaybackTraceCategory::summary, "session.summary.entryHandoff", { .payload = payload });
    for (const auto& payload : state_.exitSummaries)
        sink_.appendDerivedLocked(PlaybackTraceCategory::summary, "session.summary.exitHandoff", { .payload = payload });
}

void PlaybackTraceSessionSummary::settlePendingResume()
{
    // A resume that no running sample confirmed still counts as a return to
    // playback, marked as unconfirmed.
    auto resolved = PlaybackTraceResumeHandoff(state_, sink_).resolve(std::nullopt);
    // With nothing resolved, exitSummaries stays as it was.
    if (!resolved)
        return;
    // Set before the next line moves the payload away.
    resolved->payload["resolution"] = "sessionStoppedBeforeResumeSample";
    state_.exitSummaries.push_back(std::move(resolved->payload));
}

} // namespace orvan
