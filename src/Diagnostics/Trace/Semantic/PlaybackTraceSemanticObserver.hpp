#pragma once

#include "Diagnostics/Trace/Recorder/PlaybackTraceDerivedRecordSink.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceRecord.hpp"
#include "Diagnostics/Trace/Semantic/PlaybackTraceSemanticState.hpp"

namespace orvan {

// Reads every record a component records, keeps the semantic state up to
// date and appends the records derived from it right behind it. Used under
// the recorder's lock, once per recorded record.
class PlaybackTraceSemanticObserver final {
public:
    PlaybackTraceSemanticObserver(PlaybackTraceSemanticState& state, PlaybackTraceDerivedRecordSink& sink)
        : state_(state)
        , sink_(sink)
    {
    }

    void observe(const PlaybackTraceRecord& record);

private:
    void learnExpectedPlaying(const PlaybackTraceRecord& record);
    void learnPositions(const PlaybackTraceRecord& record);
    void observeRequestedPosition(const PlaybackTraceRecord& record);
    void observeFrameStep(const PlaybackTraceRecord& record);
    void classifyFirstCandidate(const PlaybackTraceRecord& record);
    void resolveResume(const PlaybackTraceRecord& record);

    PlaybackTraceSemanticState& state_;
    PlaybackTraceDerivedRecordSink& sink_;
};

} // namespace orvan
