#pragma once

#include "Diagnostics/Analysis/Checks/PlaybackTraceInvariantIssue.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceRecord.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace orvan {

// Watches app-driven movement: the main surface must not keep showing one
// frame for the video progress timeout while the decoder demonstrably moves
// toward the target.
class PlaybackTraceAppDrivenStallTracker final {
public:
    // A resetting input: forget targets, publications and the episode.
    void reset();

    // Target, publication and main-draw records; others change nothing.
    void observe(const PlaybackTraceRecord& record, std::vector<PlaybackTraceInvariantIssue>& issues);

private:
    struct Target {
        std::uint64_t generation = 0;
        double position = 0;
    };
    struct Publication {
        std::uint64_t generation = 0;
        double sampledPosition = 0;
        std::optional<std::uint64_t> serial {};
        double time = 0;
    };
    // A run of main-surface draws of one frame under one movement.
    struct Episode {
        std::uint64_t generation = 0;
        double rate = 0;
        std::uint64_t drawnSerial = 0;
        double startTime = 0;
        std::optional<double> drawnSampledPosition {};
        std::optional<double> firstSampledPosition {};
        std::optional<double> firstTarget {};
        bool reported = false;
    };

    void acceptTarget(std::uint64_t generation, double position);
    void targetAccepted(const PlaybackTraceRecord& record);
    void publicationObserved(const PlaybackTraceRecord& record);
    void presentationCandidate(const PlaybackTraceRecord& record);
    void mainDraw(const PlaybackTraceRecord& record, std::vector<PlaybackTraceInvariantIssue>& issues);
    void beginEpisodeIfChanged(const PlaybackTraceRecord& record, std::uint64_t generation, double rate,
        std::uint64_t serial);
    bool isProgressing(double reference) const;
    bool targetMovedWithRate() const;

    std::optional<Target> latestTarget_;
    std::optional<Publication> latestPublication_;
    std::optional<Episode> episode_;
};

} // namespace orvan
