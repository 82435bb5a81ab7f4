#pragma once

#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceCategory.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTracePayload.hpp"
#include "Diagnostics/Trace/Semantic/PlaybackTraceStateSnapshot.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvan {

// One line of a trace file. The recorder fills in the session, sequence and
// time; records built elsewhere (for analysis) keep the defaults.
// Build one with designated initializers naming the fields that differ
// from the defaults.
struct PlaybackTraceRecord {
    static constexpr std::int64_t schemaVersion = 1;

    std::int64_t schema = schemaVersion;
    std::string sessionID = "test";
    std::uint64_t sequence = 0;
    double monotonicTime = 0; // seconds since the session opened
    PlaybackTraceCategory category = PlaybackTraceCategory::session;
    std::string name {}; // "<area>.<event>"
    std::optional<std::uint64_t> operationID {};
    std::optional<std::uint64_t> requestID {};
    std::optional<std::uint64_t> generationID {};
    std::optional<std::int64_t> scenarioStep {};
    std::optional<double> position {};
    std::optional<double> requestedPosition {};
    std::optional<double> stablePosition {};
    std::optional<std::uint64_t> publicationSerial {};
    std::optional<PlaybackTraceStateSnapshot> state {};
    PlaybackTracePayload payload {};

    // The record as one compact JSON line, keys sorted, ending in a line
    // feed. Absent when a double anywhere in it is NaN or infinite: JSON
    // cannot carry those, and writing them as null would change their meaning.
    std::optional<std::string> encodedLine() const;

    // Reads one line's JSON object. Absent when the text is not a JSON
    // object, a required key is missing, a value has the wrong type, or the
    // category is unknown; no partial record is produced.
    static std::optional<PlaybackTraceRecord> decode(std::string_view jsonText);

    bool operator==(const PlaybackTraceRecord&) const = default;
};

} // namespace orvan
