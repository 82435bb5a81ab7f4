#pragma once

#include "Diagnostics/Analysis/Checks/PlaybackTraceInvariantReport.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceRecord.hpp"
#include "Playback/Model/Anchors/PausedEngineSettlement.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>

namespace orvan {

// A native single-frame step must complete on the frame that the engine
// showed once it had stopped at the settled position of that very step
// command. Follows each step command's paused-engine settlement and the
// evidence confirmed against it, and judges completions that need it.
class PlaybackTraceStoppedEngineEvidence final {
public:
    void visit(const PlaybackTraceRecord& record, PlaybackTraceInvariantReport& report);

    // The settled position of the operation's current step command, if any.
    std::optional<double> stablePosition(std::uint64_t operationID) const;

private:
    struct Evidence {
        double position = 0;
        std::uint64_t serial = 0;
    };

    void started(std::uint64_t operationID);
    void commandReady(std::uint64_t operationID);
    void captureRejected(std::uint64_t operationID);
    void observed(const PlaybackTraceRecord& record, std::uint64_t operationID);
    void confirmed(const PlaybackTraceRecord& record, std::uint64_t operationID);
    void completed(const PlaybackTraceRecord& record, std::uint64_t operationID, PlaybackTraceInvariantReport& report);

    std::set<std::uint64_t> ready_;
    std::map<std::uint64_t, PausedEngineSettlement> settlements_;
    std::map<std::uint64_t, Evidence> evidence_;
};

} // namespace orvan
