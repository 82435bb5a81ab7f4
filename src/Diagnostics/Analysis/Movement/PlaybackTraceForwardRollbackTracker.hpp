#pragma once

#include "Diagnostics/Analysis/Checks/PlaybackTraceInvariantIssue.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceRecord.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvan {

// Watches the playhead that the control strip shows while the user navigates
// forward: it must not step back by more than a millisecond unless an input
// reversed or reset the movement.
class PlaybackTraceForwardRollbackTracker final {
public:
    // A reversing or resetting input: tracking stops. The last shown sample
    // survives, so that forward navigation beginning right after starts from
    // what is on screen.
    void reset();

    // Navigation and playhead records; others change nothing.
    void observe(const PlaybackTraceRecord& record, std::vector<PlaybackTraceInvariantIssue>& issues);

private:
    struct ShownSample {
        std::string mediaSessionID;
        double position = 0;
    };

    void navigationDirection(const PlaybackTraceRecord& record);
    void presented(const PlaybackTraceRecord& record, std::vector<PlaybackTraceInvariantIssue>& issues);
    void stopTracking();

    std::optional<std::string> trackedSession_;
    double highestDisplayed_ = 0;
    bool reported_ = false;
    std::optional<ShownSample> lastShown_;
};

} // namespace orvan
