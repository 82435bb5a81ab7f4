#pragma once

#include "Diagnostics/Analysis/Checks/PlaybackTraceInvariantReport.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceRecord.hpp"

#include <cstdint>
#include <optional>

namespace orvan {

// Measures how many frames were still published and drawn after a pause
// command, before and after the paused state was observed. A window opens
// at each pause command and is measured when the next one opens or the
// trace ends.
class PlaybackTracePauseLeakageWindow final {
public:
    void visit(const PlaybackTraceRecord& record, PlaybackTraceInvariantReport& report);
    void published();
    void drew(std::uint64_t serial);
    // Measures the window still open at the end of the trace.
    void finish(PlaybackTraceInvariantReport& report);

private:
    struct Window {
        bool pauseObserved = false;
        std::uint64_t publicationsBefore = 0;
        std::uint64_t publicationsAfter = 0;
        std::uint64_t newerDrawsBefore = 0;
        std::uint64_t newerDrawsAfter = 0;
        std::uint64_t baselineSerial = 0;
    };

    void appendMetric(PlaybackTraceInvariantReport& report) const;

    std::optional<Window> window_;
};

} // namespace orvan
