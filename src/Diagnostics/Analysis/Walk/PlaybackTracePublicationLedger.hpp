#pragma once

#include "Diagnostics/Analysis/Checks/PlaybackTraceInvariantReport.hpp"
#include "Diagnostics/Analysis/Walk/PlaybackTracePauseLeakageWindow.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceRecord.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orvan {

// Texture publications and draws: draws must only show published frames,
// and a native step must not pin a frame that did not advance the picture.
// Keeps every draw for the completion measurements after the walk.
class PlaybackTracePublicationLedger final {
public:
    struct Draw {
        std::uint64_t serial = 0;
        std::uint64_t sequence = 0;
        double time = 0;
    };

    // Publications and draws also count toward the open pause window.
    explicit PlaybackTracePublicationLedger(PlaybackTracePauseLeakageWindow& pauseWindow);

    void visit(const PlaybackTraceRecord& record, PlaybackTraceInvariantReport& report);

    // Every draw with a serial, in record order.
    const std::vector<Draw>& draws() const { return draws_; }

private:
    void published(const PlaybackTraceRecord& record, std::uint64_t serial);
    void candidatePinned(const PlaybackTraceRecord& record, std::uint64_t serial, PlaybackTraceInvariantReport& report) const;
    void drawn(const PlaybackTraceRecord& record, std::uint64_t serial, PlaybackTraceInvariantReport& report);

    PlaybackTracePauseLeakageWindow& pauseWindow_; // non-owning; outlives the ledger
    std::map<std::uint64_t, std::string> frameUpdates_; // by publication serial
    std::map<std::uint64_t, std::string> provenance_; // by publication serial
    std::uint64_t highestPublished_ = 0;
    std::vector<Draw> draws_;
};

} // namespace orvan
