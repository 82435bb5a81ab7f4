/*
 * Counts the frame events that follow each pause command and turns every window into one metric.
 * The records passed to visit open a window and mark the moment the paused state shows, while the
 * publication ledger calls published and drew. Each event lands in the before or after counter
 * depending on that mark. Events that arrive with no window open are not counted.
 */
#include "Diagnostics/Analysis/Walk/PlaybackTracePauseLeakageWindow.hpp"

#include "Diagnostics/Trace/Recorder/Records/PlaybackTracePayloadReading.hpp"

namespace orvan {

namespace Reading = PlaybackTracePayloadReading;

void PlaybackTracePauseLeakageWindow::visit(const PlaybackTraceRecord& record, PlaybackTraceInvariantReport& report)
{
    if (record.name == "command.property" && Reading::textEquals(record, "property", "pause")
        && Reading::textEquals(record, "value", "yes")) {
        // The earlier window must be written out before the assignment below discards its counts.
        if (window_)
            appendMetric(report);
        // A command without a serial gives baseline 0, so any draw above serial 0 counts as newer.
        window_ = Window { .baselineSerial = record.publicationSerial.value_or(0) };
    } else if (record.name == "state.sample" && window_ && record.state && record.state->paused) {
        window_->pauseObserved = true;
    }
}

void PlaybackTracePauseLeakageWindow::published()
{
    if (window_)
        ++(window_->pauseObserved ? window_->publicationsAfter : window_->publicationsBefore);
}

void PlaybackTracePauseLeakageWindow::drew(std::uint64_t serial)
{
    // With baseline 12, a redraw of serial 12 is skipped and a draw of 13 counts.
    if (window_ && serial > window_->baselineSerial)
        ++(window_->pauseObserved ? window_->newerDrawsAfter : window_->newerDrawsBefore);
}

void PlaybackTracePauseLeakageWindow::finish(PlaybackTraceInvariantReport& report)
{
    if (window_)
        appendMetric(report);
}

// Dereferences window_ unchecked, so callers test it first.
void PlaybackTracePauseLeakageWindow::appendMetric(PlaybackTraceInvariantReport& report) const
{
    report.metrics.push_back({ "pause-leakage", std::nullopt,
        {
            { "publicationsBeforeObservedPause", window_->publicationsBefore },
            { "publicationsAfterObservedPause", window_->publicationsAfter },
            { "newerDrawsBeforeObservedPause", window_->newerDrawsBefore },
            { "newerDrawsAfterObservedPause", window_->newerDrawsAfter },
        } });
}

} // namespace orvan
