/*
 * Turns the steps of precise navigation into derived records and keeps the shared semantic state
 * in line with them. The mode string in that state drives the flow: entered leaves "none",
 * modeChanged swaps one mode for another, and exited returns to "none"; a call that does not fit
 * the current mode leaves no record. A real transition first ends an open post-completion window,
 * then adopts the context's positions, and only then writes its record. Anchors and continuous
 * entries also leave a summary behind, and a resume request leaves a pending entry to be resolved
 * later.
 */
#include "Diagnostics/Trace/Semantic/Precision/PlaybackTracePrecision.hpp"

#include "Diagnostics/Trace/Semantic/Ownership/PlaybackTraceOwnership.hpp"
#include "Diagnostics/Trace/Sessions/PlaybackTracePostCompletion.hpp"

#include <string>
#include <utility>

namespace orvan {

void PlaybackTracePrecision::captureRequest(KeyboardNavigationDirection direction,
    PlaybackTracePrecisionSource source, std::optional<double> enginePosition)
{
    // Only writes a record: the mode, the positions and an open post-completion window stay as
    // they are, so a request that leads nowhere needs no undoing.
    sink_.appendDerivedLocked(PlaybackTraceCategory::frameNavigation, "precision.requestCaptured",
        { .position = enginePosition,
            .payload = {
                { "direction", traceDirectionText(direction) },
                { "sourceMode", rawValue(source) },
                { "expectedPlaying", traceValueOrNull(state_.expectedPlaying) },
            } });
}

// Writes the anchor's record without touching the mode or an open post-completion window. The
// record carries baselineSerial as its publication serial, where the mode records carry the
// context's latest one.
void PlaybackTracePrecision::anchorEstablished(KeyboardNavigationDirection direction,
    PlaybackTracePrecisionSource source, const PlaybackTraceOwnershipContext& context, std::uint64_t baselineSerial)
{
    PlaybackTraceOwnership ownership(state_, sink_);
    ownership.adoptPositions(context);
    auto payload = ownership.payload(context);
    payload["sourceMode"] = rawValue(source);
    payload["direction"] = traceDirectionText(direction);
    payload["baselineSerial"] = baselineSerial;
    // The prior position is read from the context, not from the state that adoptPositions has been
    // given to work on.
    payload["priorStablePosition"] = traceValueOrNull(context.stablePosition);
    payload["anchorPosition"] = traceValueOrNull(context.enginePosition);
    payload["enginePriorStableDifference"] = PlaybackTraceOwnership::difference(context.enginePosition, context.stablePosition);
    // The anchor is taken at the engine's position, so the two agree by
    // construction whenever the engine's position is known.
    payload["engineAnchorDifference"] = context.enginePosition ? PlaybackTraceValue(0.0) : PlaybackTraceValue::null();
    payload["hiddenPublishedSerialCount"] = PlaybackTraceOwnership::hiddenPublishedSerialCount(context);

    sink_.appendDerivedLocked(PlaybackTraceCategory::frameNavigation, "precision.anchorEstablished",
        { .position = context.enginePosition,
            .requestedPosition = context.requestedPosition,
            .stablePosition = context.stablePosition,
            .publicationSerial = baselineSerial,
            .payload = payload });
    // The record above was given a copy, so the payload can be moved here; moving it earlier would
    // leave the summary empty or unspecified.
    state_.entrySummaries.push_back(std::move(payload));
}

void PlaybackTracePrecision::entered(std::string_view mode, PlaybackTracePrecisionSource source,
    const PlaybackTraceOwnershipContext& context)
{
    // A second entry is ignored as a whole: it ends no window, adopts no positions and adds no
    // summary, so the first entry's source stands until exited or modeChanged.
    if (state_.frameNavigationMode != "none")
        return;
    // Ends the window while the old mode is still set, so its end record precedes the entry
    // record. Nothing is written when no window is open.
    PlaybackTracePostCompletion(state_, sink_).end("modeTransition");
    PlaybackTraceOwnership ownership(state_, sink_);
    ownership.adoptPositions(context);
    state_.frameNavigationMode = std::string(mode);

    auto payload = ownership.payload(context);
    payload["sourceMode"] = rawValue(source);
    payload["engineAnchorDifference"] = PlaybackTraceOwnership::difference(context.enginePosition, context.stablePosition);
    payload["hiddenPublishedSerialCount"] = PlaybackTraceOwnership::hiddenPublishedSerialCount(context);
    // Passes a copy because the same payload may still be moved into the entry summaries below.
    append(PlaybackTraceCategory::frameNavigation, "precision.entered", context, payload);
    // Frame steps have their own anchor records; only the continuous modes
    // are handed off here.
    if (mode != "discrete")
        state_.entrySummaries.push_back(std::move(payload));
}

void PlaybackTracePrecision::modeChanged(std::string_view mode, const PlaybackTraceOwnershipContext& context)
{
    // Repeating the current mode must not end the post-completion window, so the comparison comes
    // before anything else. For example, "discrete" while already in "discrete" does nothing.
    if (state_.frameNavigationMode == mode)
        return;
    PlaybackTracePostCompletion(state_, sink_).end("modeTransition");
    PlaybackTraceOwnership ownership(state_, sink_);
    ownership.adoptPositions(context);
    state_.frameNavigationMode = std::string(mode);
    // Appended directly instead of through append, so this record carries no requestedPosition. No
    // entry summary is added either.
    sink_.appendDerivedLocked(PlaybackTraceCategory::frameNavigation, "precision.modeChanged",
        { .position = context.enginePosition,
            .stablePosition = context.stablePosition,
            .publicationSerial = context.presentation.latestPublicationSerial,
            .payload = ownership.payload(context) });
}

void PlaybackTracePrecision::exited(const PlaybackTraceOwnershipContext& context, std::string_view reason)
{
    if (state_.frameNavigationMode == "none")
        return;
    PlaybackTracePostCompletion(state_, sink_).end("modeTransition");
    PlaybackTraceOwnership ownership(state_, sink_);
    ownership.adoptPositions(context);
    // Resets the mode and keeps the old one in a single step. The state already says "none" when
    // the payload is built, so previousMode is the only place the mode being left is still known.
    const std::string previousMode = std::exchange(state_.frameNavigationMode, "none");

    auto payload = ownership.payload(context);
    payload["reason"] = std::string(reason);
    payload["previousMode"] = previousMode;
    append(PlaybackTraceCategory::frameNavigation, "precision.exited", context, std::move(payload));
}

void PlaybackTracePrecision::resumeRequested(std::string_view sourceMode, std::optional<double> logicalPosition,
    std::optional<double> enginePosition, bool correctiveSeek, std::optional<double> seekTarget,
    const PlaybackTraceOwnershipContext& context)
{
    // One id serves both the record below and the pending entry, which is what lets the resolved
    // resume be tied back to this request.
    const std::uint64_t operationID = sink_.makeOperationID();
    // Both positions are adopted before the payload is built. They come from the arguments, not
    // from the context, and the same two values go into the record and the pending entry.
    PlaybackTraceOwnership::adopt(state_.sampledEnginePosition, enginePosition);
    PlaybackTraceOwnership::adopt(state_.stablePosition, logicalPosition);

    auto payload = PlaybackTraceOwnership(state_, sink_).payload(context);
    payload["sourceMode"] = std::string(sourceMode);
    payload["logicalPosition"] = traceValueOrNull(logicalPosition);
    payload["enginePosition"] = traceValueOrNull(enginePosition);
    payload["logicalEngineDifference"] = PlaybackTraceOwnership::difference(logicalPosition, enginePosition);
    payload["correctiveSeek"] = correctiveSeek;
    payload["seekTarget"] = traceValueOrNull(seekTarget);
    sink_.appendDerivedLocked(PlaybackTraceCategory::intent, "playback.resumeRequested",
        { .operationID = operationID,
            .position = enginePosition,
            .stablePosition = logicalPosition,
            .publicationSerial = context.presentation.latestPublicationSerial,
            .payload = std::move(payload) });

    // Assigning replaces an earlier request that is still pending. The entry keeps its own copies,
    // including the mode text, because the string_view argument need not outlive this call.
    state_.pendingResume = PlaybackTraceSemanticState::PendingResume {
        .operationID = operationID,
        .sourceMode = std::string(sourceMode),
        .logicalPosition = logicalPosition,
        .enginePosition = enginePosition,
        .correctiveSeek = correctiveSeek,
        .seekTarget = seekTarget,
    };
}

// Gives the entry and exit records the same outline: the three positions and the latest
// publication serial, all from the context.
void PlaybackTracePrecision::append(PlaybackTraceCategory category, std::string_view name,
    const PlaybackTraceOwnershipContext& context, PlaybackTracePayload payload)
{
    sink_.appendDerivedLocked(category, name,
        { .position = context.enginePosition,
            .requestedPosition = context.requestedPosition,
            .stablePosition = context.stablePosition,
            .publicationSerial = context.presentation.latestPublicationSerial,
            .payload = std::move(payload) });
}

} // namespace orvan
