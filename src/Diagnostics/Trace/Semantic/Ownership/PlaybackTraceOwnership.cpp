/*
 * Turns the semantic state plus a caller's context into ownership payloads, and writes a record
 * when an owner really changes. Positions come from the context first and fall back to the state,
 * while the owners are read from the state alone. That makes order matter: a payload built before
 * change() names the old presentation owner, one built after it the new. Learning positions is a
 * separate step, so change() leaves the remembered positions as they were.
 */
#include "Diagnostics/Trace/Semantic/Ownership/PlaybackTraceOwnership.hpp"

#include <cmath>
#include <string>

namespace orvan {

PlaybackTracePayload PlaybackTraceOwnership::payload(const PlaybackTraceOwnershipContext& context) const
{
    const auto& presentation = context.presentation;
    // With no requested position in the context, the one an operation is currently presenting
    // stands in; if there is none either, the key is written as null.
    std::optional<double> requested = context.requestedPosition;
    if (!requested && state_.playheadPresentation)
        requested = state_.playheadPresentation->position;
    return {
        { "sampledTimePos", traceValueOrNull(context.enginePosition ? context.enginePosition : state_.sampledEnginePosition) },
        { "stablePosition", traceValueOrNull(context.stablePosition ? context.stablePosition : state_.stablePosition) },
        { "requestedPosition", traceValueOrNull(requested) },
        { "heldSerial", traceValueOrNull(presentation.heldPublicationSerial) },
        { "latestSerial", PlaybackTraceValue(presentation.latestPublicationSerial) },
        { "drawnSerial", traceValueOrNull(presentation.drawnPublicationSerial) },
        { "frameNavigationMode", PlaybackTraceValue(context.frameNavigationMode) },
        { "expectedPlaying", traceValueOrNull(state_.expectedPlaying) },
        { "presentationOwner", PlaybackTraceValue(rawValue(state_.presentationOwner)) },
        { "playheadOwner", PlaybackTraceValue(rawValue(state_.playheadOwner())) },
    };
}

PlaybackTraceOwnershipContext PlaybackTraceOwnership::rendererContext() const
{
    // The three positions stay absent on purpose, which makes payload() fall back to the last ones
    // seen. The owner text set here does not reach that payload, which reads the owner from the
    // state.
    PlaybackTraceOwnershipContext context;
    context.presentation.heldPublicationSerial = state_.heldSerial;
    context.presentation.latestPublicationSerial = state_.latestSerial;
    context.presentation.drawnPublicationSerial = state_.drawnSerial;
    context.presentation.presentationOwner = "mpvLatest";
    context.frameNavigationMode = state_.frameNavigationMode;
    return context;
}

void PlaybackTraceOwnership::change(std::optional<PlaybackTracePresentationOwner> presentation,
    std::optional<PlaybackTracePlayheadOwner> previousPlayhead, const PlaybackTraceOwnershipContext& context,
    std::string_view reason)
{
    const auto oldPresentation = state_.presentationOwner;
    // A caller that has already altered the playhead must pass its former owner; otherwise the
    // current owner is taken as the old one and a playhead change goes unnoticed.
    const auto oldPlayhead = previousPlayhead.value_or(state_.playheadOwner());
    if (presentation)
        state_.presentationOwner = *presentation;
    // Comparing after the store suppresses records for changes to the same owner, such as
    // mpvLatest to mpvLatest.
    if (state_.presentationOwner == oldPresentation && state_.playheadOwner() == oldPlayhead)
        return;

    // Built after the store, so its owner keys hold the new owners and the old ones need keys of
    // their own. The record's position fields below come straight from the context and may be
    // absent where the payload shows a remembered value.
    auto changed = payload(context);
    changed["oldPresentationOwner"] = rawValue(oldPresentation);
    changed["oldPlayheadOwner"] = rawValue(oldPlayhead);
    changed["reason"] = std::string(reason);
    sink_.appendDerivedLocked(PlaybackTraceCategory::presentation, "presentation.ownerChanged",
        { .position = context.enginePosition,
            .requestedPosition = context.requestedPosition,
            .stablePosition = context.stablePosition,
            .publicationSerial = context.presentation.latestPublicationSerial,
            .payload = std::move(changed) });
}

void PlaybackTraceOwnership::adoptPositions(const PlaybackTraceOwnershipContext& context)
{
    adopt(state_.sampledEnginePosition, context.enginePosition);
    adopt(state_.stablePosition, context.stablePosition);
}

PlaybackTraceValue PlaybackTraceOwnership::hiddenPublishedSerialCount(const PlaybackTraceOwnershipContext& context)
{
    const auto held = context.presentation.heldPublicationSerial;
    const auto latest = context.presentation.latestPublicationSerial;
    // The serials are unsigned, so the order check must precede the subtraction, which would
    // otherwise wrap to a huge count. Held 40 and latest 43 give 3; equal serials give 0.
    if (!held || latest < *held)
        return PlaybackTraceValue::null();
    return PlaybackTraceValue(latest - *held);
}

PlaybackTraceValue PlaybackTraceOwnership::difference(std::optional<double> minuend, std::optional<double> subtrahend)
{
    if (!minuend || !subtrahend)
        return PlaybackTraceValue::null();
    return PlaybackTraceValue(*minuend - *subtrahend);
}

void PlaybackTraceOwnership::adopt(std::optional<double>& known, std::optional<double> reported)
{
    // An absent report keeps the earlier value, so a known position is never cleared here.
    if (reported && std::isfinite(*reported))
        known = reported;
}

} // namespace orvan
