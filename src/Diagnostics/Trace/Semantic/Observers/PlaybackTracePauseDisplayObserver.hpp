#pragma once

#include "Diagnostics/Trace/Recorder/PlaybackTraceDerivedRecordSink.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceRecord.hpp"
#include "Diagnostics/Trace/Semantic/PlaybackTraceSemanticState.hpp"

namespace orvan {

// How far the playhead the user saw moved around a pause: where it stood
// when the pause began, when it settled, and at the first presentation of
// the settled pause, written as one "playhead.pauseCorrection". Used under
// the recorder's lock; measure before tracking, so the presentation being
// measured is not yet the last one displayed.
class PlaybackTracePauseDisplayObserver final {
public:
    PlaybackTracePauseDisplayObserver(PlaybackTraceSemanticState& state, PlaybackTraceDerivedRecordSink& sink)
        : state_(state)
        , sink_(sink)
    {
    }

    // At the first stable-paused presentation that matches a settled pause.
    void observeSettledPauseDisplay(const PlaybackTraceRecord& record);
    // Keeps the last visible playhead and follows the pause's settlement.
    void observePausePlayhead(const PlaybackTraceRecord& record);

private:
    PlaybackTracePayload correctionPayload(const PlaybackTraceSemanticState::PauseDisplay& pause,
        const PlaybackTraceRecord& presentation) const;

    PlaybackTraceSemanticState& state_;
    PlaybackTraceDerivedRecordSink& sink_;
};

} // namespace orvan
