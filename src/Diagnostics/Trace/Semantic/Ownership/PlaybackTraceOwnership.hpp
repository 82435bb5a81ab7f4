#pragma once

#include "Diagnostics/Trace/Recorder/PlaybackTraceDerivedRecordSink.hpp"
#include "Diagnostics/Trace/Semantic/Ownership/PlaybackTraceOwnershipContext.hpp"
#include "Diagnostics/Trace/Semantic/PlaybackTraceSemanticState.hpp"

#include <optional>
#include <string_view>

namespace orvan {

// Who owns the picture and the playhead: the payload that states it, and the
// "presentation.ownerChanged" record written when either owner changes.
// Used under the recorder's lock, for one step of work at a time.
class PlaybackTraceOwnership final {
public:
    PlaybackTraceOwnership(PlaybackTraceSemanticState& state, PlaybackTraceDerivedRecordSink& sink)
        : state_(state)
        , sink_(sink)
    {
    }

    // Ten keys: positions from the context or else the last ones seen, the
    // context's serials and mode, and the owners as they stand now.
    PlaybackTracePayload payload(const PlaybackTraceOwnershipContext& context) const;

    // A context made from the session's own knowledge, for records that no
    // caller's context accompanies.
    PlaybackTraceOwnershipContext rendererContext() const;

    // Stores the new presentation owner (when given) and records the change
    // when either owner differs from before. `previousPlayhead` is the
    // playhead owner before a change the caller has already made.
    void change(std::optional<PlaybackTracePresentationOwner> presentation,
        std::optional<PlaybackTracePlayheadOwner> previousPlayhead, const PlaybackTraceOwnershipContext& context,
        std::string_view reason);

    // The context's known positions become the last ones seen.
    void adoptPositions(const PlaybackTraceOwnershipContext& context);

    // Latest minus held serial: how many published frames a hold keeps off
    // screen; null without a hold or when the serials run backwards.
    static PlaybackTraceValue hiddenPublishedSerialCount(const PlaybackTraceOwnershipContext& context);

    // Difference of two positions, null unless both are known.
    static PlaybackTraceValue difference(std::optional<double> minuend, std::optional<double> subtrahend);

    // A position that could not be written (NaN, infinite) is not learned:
    // every later record that shows the last known position would become
    // unwritable and vanish from the trace.
    static void adopt(std::optional<double>& known, std::optional<double> reported);

private:
    PlaybackTraceSemanticState& state_;
    PlaybackTraceDerivedRecordSink& sink_;
};

} // namespace orvan
