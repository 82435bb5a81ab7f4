/*
 * Runs each record through a fixed sequence that first updates what is known and then derives
 * further records from it. Pause measurement comes first, then the post-completion window's expiry
 * and the learning of play state and positions, so that payloads written later in the sequence
 * already include what this record reported. Render, requested-position, frame-step and resume
 * handling follow, each reacting to certain record names and sharing the one semantic state.
 * Derived records go to the sink, while counters and exit summaries accumulate in the state.
 */
#include "Diagnostics/Trace/Semantic/PlaybackTraceSemanticObserver.hpp"

#include "Diagnostics/Trace/Recorder/Records/PlaybackTracePayloadReading.hpp"
#include "Diagnostics/Trace/Semantic/Observers/PlaybackTraceDiscreteCandidateClassifier.hpp"
#include "Diagnostics/Trace/Semantic/Observers/PlaybackTracePauseDisplayObserver.hpp"
#include "Diagnostics/Trace/Semantic/Observers/PlaybackTraceRenderObserver.hpp"
#include "Diagnostics/Trace/Semantic/Ownership/PlaybackTraceOwnership.hpp"
#include "Diagnostics/Trace/Semantic/Precision/PlaybackTraceResumeHandoff.hpp"
#include "Diagnostics/Trace/Sessions/PlaybackTracePostCompletion.hpp"

#include <string>
#include <string_view>
#include <utility>

namespace orvan {

// Records are told apart by name many times each; a name of another
// length fails the comparison with a view at once.
using namespace std::string_view_literals;

void PlaybackTraceSemanticObserver::observe(const PlaybackTraceRecord& record)
{
    PlaybackTracePauseDisplayObserver pauseDisplay(state_, sink_);
    pauseDisplay.observeSettledPauseDisplay(record);
    pauseDisplay.observePausePlayhead(record);

    PlaybackTracePostCompletion postCompletion(state_, sink_);
    // Expiry is checked before this record can reach the window through the render observer or
    // open a new one through the frame-step code.
    postCompletion.endIfElapsed(record);
    learnExpectedPlaying(record);
    learnPositions(record);
    if (record.category == PlaybackTraceCategory::input)
        postCompletion.end("userInput");

    PlaybackTraceRenderObserver(state_, sink_).observe(record);
    observeRequestedPosition(record);
    observeFrameStep(record);
    resolveResume(record);
}

void PlaybackTraceSemanticObserver::learnExpectedPlaying(const PlaybackTraceRecord& record)
{
    // Sources are tried from strongest to weakest: the record's state, then an "expectedPlaying"
    // payload value, then the "new" flag of an intent change. The first one present ends the
    // search.
    if (record.state && record.state->expectedPlaying) {
        state_.expectedPlaying = record.state->expectedPlaying;
        return;
    }
    if (const auto* reported = PlaybackTracePayloadReading::value(record, "expectedPlaying")) {
        if (const auto flag = reported->asBool())
            state_.expectedPlaying = flag;
        // A value that is present but not a boolean also stops here, leaving the known expectation
        // unchanged.
        return;
    }
    if (record.name == "intent.expectedPlaybackChanged"sv) {
        if (const auto flag = PlaybackTracePayloadReading::flag(record, "new"))
            state_.expectedPlaying = flag;
    }
}

void PlaybackTraceSemanticObserver::learnPositions(const PlaybackTraceRecord& record)
{
    // The position is learned as the engine's only from these two records; the stable position
    // below is taken from any record that carries one.
    if (record.name == "state.sample"sv || record.name == "render.publicationPositionSampled"sv)
        PlaybackTraceOwnership::adopt(state_.sampledEnginePosition, record.position);
    PlaybackTraceOwnership::adopt(state_.stablePosition, record.stablePosition);
}

void PlaybackTraceSemanticObserver::observeRequestedPosition(const PlaybackTraceRecord& record)
{
    const auto& name = record.name;
    const bool presented = name == "playhead.presented"sv;
    PlaybackTraceOwnership ownership(state_, sink_);
    // Uses the record's own positions in place of the remembered ones; those the record lacks
    // still fall back in the payload.
    auto recordContext = [&](std::optional<double> requested) {
        auto context = ownership.rendererContext();
        context.enginePosition = record.position;
        context.stablePosition = record.stablePosition;
        context.requestedPosition = requested;
        return context;
    };
    auto& presentation = state_.playheadPresentation;
    // A record without an operation ID never matches, and neither does one from another operation.
    // If operation 8 has replaced operation 7, a late cancellation of 7 leaves 8's position in
    // place.
    const bool ofPresentedOperation = presentation && record.operationID == presentation->identity;

    // An installation replaces whatever is presented, even for another operation, whereas
    // "playhead.presented" installs only when nothing is. Both need an operation ID and a
    // requested position.
    if ((name == "seek.requestedPositionInstalled"sv || (presented && !presentation)) && record.operationID
        && record.requestedPosition) {
        // Must be read before the assignment, because change() sees only the state after it.
        const auto previous = state_.playheadOwner();
        presentation = PlaybackTraceSemanticState::PlayheadPresentation { *record.operationID, *record.requestedPosition };
        ownership.change(std::nullopt, previous, recordContext(record.requestedPosition), "requestedPositionInstalled");
    } else if ((name == "seek.requestedPositionSampled"sv || presented) && ofPresentedOperation
        && record.requestedPosition) {
        // Only the position moves here; the owner stays the same, so no ownership record is
        // written.
        presentation->position = *record.requestedPosition;
    } else if ((name == "seek.requestedPositionCancelled"sv || name == "seek.requestedPositionRemoved"sv)
        && ofPresentedOperation) {
        presentation.reset();
        // The presentation is already gone, so the former owner is named explicitly. Clearing it
        // first also keeps the payload from falling back to the removed position.
        ownership.change(std::nullopt, PlaybackTracePlayheadOwner::requestedPositionPresentation,
            recordContext(std::nullopt), "requestedPositionRemoved");
    }
}

void PlaybackTraceSemanticObserver::observeFrameStep(const PlaybackTraceRecord& record)
{
    if (record.name == "frame.discreteStarted"sv) {
        // A new step closes the previous step's window at its start, without waiting for its own
        // completion to open another.
        PlaybackTracePostCompletion(state_, sink_).end("nextDiscreteStep");
    } else if (record.name == "frame.discreteCandidate"sv) {
        classifyFirstCandidate(record);
    } else if (record.name == "frame.discreteCompleted"sv && record.operationID && record.publicationSerial) {
        PlaybackTracePostCompletion(state_, sink_).open(*record.operationID, *record.publicationSerial, record.monotonicTime);
    }
}

void PlaybackTraceSemanticObserver::classifyFirstCandidate(const PlaybackTraceRecord& record)
{
    // Later candidates of a step only confirm or correct the first; it is
    // the first one that shows whether the step started the right way.
    if (!record.operationID || !state_.discreteOperationsWithFirstCandidate.insert(*record.operationID).second)
        return;
    const auto direction = PlaybackTracePayloadReading::text(record, "direction");
    const auto origin = PlaybackTracePayloadReading::number(record, "origin");
    const auto classification = PlaybackTraceDiscreteCandidateClassifier::classify(
        direction ? std::optional<std::string_view>(*direction) : std::nullopt, origin, record.position);
    // Only these two outcomes are counted; the record below is appended for every classification,
    // with null for whatever was not reported.
    if (classification.kind == PlaybackTraceDiscreteCandidateKind::samePosition)
        state_.samePositionFirstCandidates += 1;
    else if (classification.kind == PlaybackTraceDiscreteCandidateKind::wrongDirection)
        state_.wrongDirectionFirstCandidates += 1;

    sink_.appendDerivedLocked(PlaybackTraceCategory::frameNavigation, "frame.discreteFirstCandidate",
        { .operationID = record.operationID,
            .position = record.position,
            .publicationSerial = record.publicationSerial,
            .payload = {
                { "direction", traceValueOrNull(direction) },
                { "origin", traceValueOrNull(origin) },
                { "candidate", traceValueOrNull(record.position) },
                { "delta", traceValueOrNull(classification.delta) },
                { "classification", rawValue(classification.kind) },
            } });
}

void PlaybackTraceSemanticObserver::resolveResume(const PlaybackTraceRecord& record)
{
    // Only a state sample that shows playback running can settle a resume; paused samples leave it
    // pending.
    if (record.name != "state.sample"sv || !record.state || record.state->paused)
        return;
    // The record's own position wins over the state's: 10.2 on the record and 10.0 in the state
    // resume from 10.2.
    const double resumePosition = record.position.value_or(record.state->position);
    auto resolved = PlaybackTraceResumeHandoff(state_, sink_).resolve(resumePosition);
    if (!resolved)
        return;

    sink_.appendDerivedLocked(PlaybackTraceCategory::intent, "playback.resumeFromPosition",
        { .operationID = resolved->pending.operationID,
            .position = resumePosition,
            .stablePosition = resolved->pending.logicalPosition,
            .publicationSerial = state_.latestSerial,
            .payload = resolved->payload });
    // Moved only after the record above has taken its copy; the other order would append a record
    // with an emptied payload.
    state_.exitSummaries.push_back(std::move(resolved->payload));
}

} // namespace orvan
