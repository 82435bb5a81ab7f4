#pragma once

#include "Diagnostics/Trace/Recorder/PlaybackTraceDerivedRecordSink.hpp"
#include "Diagnostics/Trace/Semantic/PlaybackTraceSemanticState.hpp"

#include <optional>

namespace orvan {

// How a resume leaves precise navigation, as the session summary keeps it:
// who owned the picture and the playhead when the resume resolved, what the
// request said, and where playback resumed. A running state sample resolves
// a resume, and so does a session that closes before one arrives. Used under
// the recorder's lock.
class PlaybackTraceResumeHandoff final {
public:
    PlaybackTraceResumeHandoff(PlaybackTraceSemanticState& state, PlaybackTraceDerivedRecordSink& sink)
        : state_(state)
        , sink_(sink)
    {
    }

    struct Resolved {
        PlaybackTraceSemanticState::PendingResume pending;
        PlaybackTracePayload payload;
    };

    // Takes the pending resume out of the state; absent when none is
    // pending. Without a `resumePosition` (no running sample confirmed the
    // resume) the position and its difference are null.
    std::optional<Resolved> resolve(std::optional<double> resumePosition);

private:
    PlaybackTraceSemanticState& state_;
    PlaybackTraceDerivedRecordSink& sink_;
};

} // namespace orvan
