#include "Diagnostics/Analysis/Movement/PlaybackTraceForwardRollbackTracker.hpp"

#include "Diagnostics/Analysis/PlaybackTraceAnalysisTolerance.hpp"
#include "Diagnostics/Analysis/PlaybackTraceNumberText.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTracePayloadReading.hpp"

#include <cmath>

namespace orvan {

namespace Reading = PlaybackTracePayloadReading;

void PlaybackTraceForwardRollbackTracker::reset()
{
    stopTracking();
}

void PlaybackTraceForwardRollbackTracker::stopTracking()
{
    trackedSession_.reset();
    highestDisplayed_ = 0;
    reported_ = false;
}

void PlaybackTraceForwardRollbackTracker::observe(
    const PlaybackTraceRecord& record, std::vector<PlaybackTraceInvariantIssue>& issues)
{
    if (record.name == "navigation.continuousBegan" || record.name == "navigation.directionChanged")
        navigationDirection(record);
    else if (record.name == "playhead.presented")
        presented(record, issues);
}

void PlaybackTraceForwardRollbackTracker::navigationDirection(const PlaybackTraceRecord& record)
{
    if (!Reading::textEquals(record, "direction", "forward")) {
        stopTracking();
        return;
    }
    // Without anything on screen yet there is no position to hold the
    // playhead to; tracking waits for the next forward input.
    if (trackedSession_ || !lastShown_)
        return;
    trackedSession_ = lastShown_->mediaSessionID;
    highestDisplayed_ = lastShown_->position;
}

void PlaybackTraceForwardRollbackTracker::presented(
    const PlaybackTraceRecord& record, std::vector<PlaybackTraceInvariantIssue>& issues)
{
    const auto session = Reading::text(record, "mediaSessionID");
    if (!Reading::isTrue(record, "visible") || !session || !record.position || !std::isfinite(*record.position))
        return;
    const double position = *record.position;
    lastShown_ = ShownSample { *session, position };
    if (!trackedSession_)
        return;
    if (*trackedSession_ != *session) {
        // Another media's playhead says nothing about this navigation.
        stopTracking();
        return;
    }
    if (position >= highestDisplayed_ - PlaybackTraceAnalysisTolerance::position) {
        if (position > highestDisplayed_)
            highestDisplayed_ = position;
        reported_ = false;
        return;
    }
    // One report per fall: the playhead stays below the maximum until it
    // recovers, and every sample there is the same fault.
    if (reported_)
        return;
    issues.push_back({ "forward-playhead-rollback", record.sequence,
        "Forward navigation displayed " + PlaybackTraceNumberText::decimal(position) + " after "
            + PlaybackTraceNumberText::decimal(highestDisplayed_) + ", without a reversing input." });
    reported_ = true;
}

} // namespace orvan
