#pragma once

#include "Diagnostics/Trace/Recorder/PlaybackTraceDerivedRecordSink.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceRecord.hpp"
#include "Diagnostics/Trace/Semantic/PlaybackTraceSemanticState.hpp"

#include <string_view>

namespace orvan {

// The window that follows a completed frame step: which later frames the
// renderer published, drew and sampled while the accepted frame should
// still be on screen. Used under the recorder's lock.
class PlaybackTracePostCompletion final {
public:
    PlaybackTracePostCompletion(PlaybackTraceSemanticState& state, PlaybackTraceDerivedRecordSink& sink)
        : state_(state)
        , sink_(sink)
    {
    }

    // A completion record opens a new window; an open one is replaced
    // without an end record.
    void open(std::uint64_t operationID, std::uint64_t acceptedSerial, double beganAt);
    // Records "frame.postCompletionWindowEnded" when a window is open.
    void end(std::string_view reason);
    // Ends a window that the record shows to have run out of time.
    void endIfElapsed(const PlaybackTraceRecord& record);

    // "render.texturePublished" with a serial.
    void observePublication(const PlaybackTraceRecord& record);
    // "render.draw" with a serial.
    void observeDraw(const PlaybackTraceRecord& record);
    // "render.publicationPositionSampled".
    void observePositionSample(const PlaybackTraceRecord& record);

private:
    PlaybackTraceSemanticState& state_;
    PlaybackTraceDerivedRecordSink& sink_;
};

} // namespace orvan
