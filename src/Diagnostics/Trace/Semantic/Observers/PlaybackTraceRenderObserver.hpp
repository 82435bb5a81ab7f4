#pragma once

#include "Diagnostics/Trace/Recorder/PlaybackTraceDerivedRecordSink.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceRecord.hpp"
#include "Diagnostics/Trace/Semantic/PlaybackTraceSemanticState.hpp"

namespace orvan {

// The frame pipeline's events as the trace's semantic layer reads them: the
// serials published, held and drawn, who owns the picture on screen, and
// the renderer's activity inside a post-completion window. Used under the
// recorder's lock.
class PlaybackTraceRenderObserver final {
public:
    PlaybackTraceRenderObserver(PlaybackTraceSemanticState& state, PlaybackTraceDerivedRecordSink& sink)
        : state_(state)
        , sink_(sink)
    {
    }

    void observe(const PlaybackTraceRecord& record);

private:
    void texturePublished(const PlaybackTraceRecord& record);
    void draw(const PlaybackTraceRecord& record);
    void presentationHeld(const PlaybackTraceRecord& record);
    void presentationReleased(const PlaybackTraceRecord& record);

    PlaybackTraceSemanticState& state_;
    PlaybackTraceDerivedRecordSink& sink_;
};

} // namespace orvan
