#pragma once

#include "Diagnostics/Analysis/Checks/PlaybackTraceInvariantReport.hpp"
#include "Diagnostics/Analysis/Walk/PlaybackTracePublicationLedger.hpp"
#include "Diagnostics/Analysis/Walk/PlaybackTraceStoppedEngineEvidence.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceRecord.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace orvan {

// The lifecycle of discrete steps: one at a time, each completion matching a
// start and newer than its baseline, and catch-up captures only from a
// stopped native step. Measures where each step landed and when its
// completion frame was drawn.
class PlaybackTraceDiscreteStepLedger final {
public:
    // Reads the settlements of step commands from `evidence` (non-owning;
    // it outlives the ledger).
    explicit PlaybackTraceDiscreteStepLedger(const PlaybackTraceStoppedEngineEvidence& evidence);

    void visit(const PlaybackTraceRecord& record, PlaybackTraceInvariantReport& report);

    // One "completion-publication-draw" metric per completed step, in
    // ascending operation id.
    void finish(const std::vector<PlaybackTracePublicationLedger::Draw>& draws,
        PlaybackTraceInvariantReport& report) const;

private:
    struct Step {
        std::string direction;
        std::optional<double> origin {};
        std::uint64_t baseline = 0;
        std::optional<std::uint64_t> completionSerial {};
        std::optional<std::uint64_t> completionSequence {};
        std::optional<double> completionTime {};
    };

    void intermediateCaptured(const PlaybackTraceRecord& record, std::uint64_t operationID,
        PlaybackTraceInvariantReport& report);
    void started(const PlaybackTraceRecord& record, std::uint64_t operationID, PlaybackTraceInvariantReport& report);
    void completed(const PlaybackTraceRecord& record, std::uint64_t operationID, PlaybackTraceInvariantReport& report);
    bool isAcceptedCatchUp(const PlaybackTraceRecord& record, std::uint64_t operationID) const;
    void endActive(std::uint64_t operationID);

    const PlaybackTraceStoppedEngineEvidence& evidence_;
    std::map<std::uint64_t, Step> steps_;
    std::optional<std::uint64_t> active_;
};

} // namespace orvan
