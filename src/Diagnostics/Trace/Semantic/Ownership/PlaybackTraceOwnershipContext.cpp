/*
 * Converts the two owner enums to the text the trace writes and back again. Parsing compares the
 * input with rawValue() for each listed owner, so both directions share one spelling. A new owner
 * therefore needs a case in its switch and an entry in its lookup list.
 */
#include "Diagnostics/Trace/Semantic/Ownership/PlaybackTraceOwnershipContext.hpp"

namespace orvan {

std::string_view rawValue(PlaybackTracePresentationOwner owner)
{
    switch (owner) {
    case PlaybackTracePresentationOwner::mpvLatest:
        return "mpvLatest";
    case PlaybackTracePresentationOwner::heldTexture:
        return "heldTexture";
    case PlaybackTracePresentationOwner::discreteAcceptedTexture:
        return "discreteAcceptedTexture";
    }
    // Reached only by a value outside the named cases, since each of those returns above.
    return "mpvLatest";
}

std::string_view rawValue(PlaybackTracePlayheadOwner owner)
{
    switch (owner) {
    case PlaybackTracePlayheadOwner::playbackPosition:
        return "playbackPosition";
    case PlaybackTracePlayheadOwner::requestedPositionPresentation:
        return "requestedPositionPresentation";
    }
    return "playbackPosition";
}

std::optional<PlaybackTracePresentationOwner> playbackTracePresentationOwner(std::string_view text)
{
    // An owner left out of this list could be written but not read back. Empty or differently
    // cased text matches nothing and gives nullopt.
    for (auto owner : { PlaybackTracePresentationOwner::mpvLatest, PlaybackTracePresentationOwner::heldTexture,
             PlaybackTracePresentationOwner::discreteAcceptedTexture }) {
        if (rawValue(owner) == text)
            return owner;
    }
    return std::nullopt;
}

std::optional<PlaybackTracePlayheadOwner> playbackTracePlayheadOwner(std::string_view text)
{
    for (auto owner : { PlaybackTracePlayheadOwner::playbackPosition,
             PlaybackTracePlayheadOwner::requestedPositionPresentation }) {
        if (rawValue(owner) == text)
            return owner;
    }
    return std::nullopt;
}

} // namespace orvan
