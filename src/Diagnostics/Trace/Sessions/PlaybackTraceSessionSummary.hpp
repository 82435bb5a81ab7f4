#pragma once

#include "Diagnostics/Trace/Recorder/PlaybackTraceDerivedRecordSink.hpp"
#include "Diagnostics/Trace/Semantic/PlaybackTraceSemanticState.hpp"

namespace orvan {

// What a closing session says about itself: it closes what the semantic
// layer still has open, then writes "session.summary" with its counts and
// one record per entry into and exit from precise navigation, so a reader
// can judge the session without replaying it. Runs once, under the
// recorder's lock, just before "session.stopped".
class PlaybackTraceSessionSummary final {
public:
    PlaybackTraceSessionSummary(PlaybackTraceSemanticState& state, PlaybackTraceDerivedRecordSink& sink)
        : state_(state)
        , sink_(sink)
    {
    }

    void append();

private:
    void settlePendingResume();

    PlaybackTraceSemanticState& state_;
    PlaybackTraceDerivedRecordSink& sink_;
};

} // namespace orvan
