#pragma once

#include "Diagnostics/Trace/Recorder/PlaybackTraceDerivedRecordSink.hpp"
#include "Diagnostics/Trace/Semantic/Ownership/PlaybackTraceOwnershipContext.hpp"
#include "Diagnostics/Trace/Semantic/PlaybackTraceSemanticState.hpp"
#include "Diagnostics/Trace/Semantic/Precision/PlaybackTracePrecisionSource.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvan {

// Precise frame navigation as the trace states it: the request, the anchor
// it starts from, entering and leaving a precision mode, and the request to
// resume playback afterwards. Used under the recorder's lock while a session
// is open; the recorder's entry points of the same names call in here.
class PlaybackTracePrecision final {
public:
    PlaybackTracePrecision(PlaybackTraceSemanticState& state, PlaybackTraceDerivedRecordSink& sink)
        : state_(state)
        , sink_(sink)
    {
    }

    void captureRequest(KeyboardNavigationDirection direction, PlaybackTracePrecisionSource source,
        std::optional<double> enginePosition);
    void anchorEstablished(KeyboardNavigationDirection direction, PlaybackTracePrecisionSource source,
        const PlaybackTraceOwnershipContext& context, std::uint64_t baselineSerial);
    // Only from mode "none"; otherwise nothing happens.
    void entered(std::string_view mode, PlaybackTracePrecisionSource source, const PlaybackTraceOwnershipContext& context);
    // Only to a different mode.
    void modeChanged(std::string_view mode, const PlaybackTraceOwnershipContext& context);
    // Only from a mode other than "none".
    void exited(const PlaybackTraceOwnershipContext& context, std::string_view reason);
    // Replaces an unresolved resume without a record: only the latest
    // request can still be matched to the playback it produced.
    void resumeRequested(std::string_view sourceMode, std::optional<double> logicalPosition,
        std::optional<double> enginePosition, bool correctiveSeek, std::optional<double> seekTarget,
        const PlaybackTraceOwnershipContext& context);

private:
    void append(PlaybackTraceCategory category, std::string_view name, const PlaybackTraceOwnershipContext& context,
        PlaybackTracePayload payload);

    PlaybackTraceSemanticState& state_;
    PlaybackTraceDerivedRecordSink& sink_;
};

} // namespace orvan
