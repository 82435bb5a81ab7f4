/*
 * Fluent builder and two small helpers for tests that check recorded traces. A test chains setters
 * on a Rec, lets it convert to a PlaybackTraceRecord inside a list, and may pass that list through
 * numbered() to give it sequence numbers. The issues found in the trace are then reduced to their
 * identifiers by invariants() for comparison. Rec holds the one record being built, and its
 * setters write into it and return the same object, so they may be called in any order.
 */
#pragma once

#include "Diagnostics/Analysis/Checks/PlaybackTraceInvariantIssue.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceRecord.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvan::test {

using Issue = PlaybackTraceInvariantIssue;
using Records = std::vector<PlaybackTraceRecord>;
using Names = std::vector<std::string>;

// Builds a trace record in one expression: Rec("render.draw").serial(7).with("surface", "main").
class Rec {
public:
    explicit Rec(std::string name) { record_.name = std::move(name); }

    Rec& seq(std::uint64_t sequence)
    {
        record_.sequence = sequence;
        return *this;
    }
    Rec& time(double monotonicTime)
    {
        record_.monotonicTime = monotonicTime;
        return *this;
    }
    Rec& op(std::uint64_t operationID)
    {
        record_.operationID = operationID;
        return *this;
    }
    Rec& request(std::uint64_t requestID)
    {
        record_.requestID = requestID;
        return *this;
    }
    Rec& generation(std::uint64_t generationID)
    {
        record_.generationID = generationID;
        return *this;
    }
    Rec& pos(double position)
    {
        record_.position = position;
        return *this;
    }
    Rec& requested(double position)
    {
        record_.requestedPosition = position;
        return *this;
    }
    Rec& serial(std::uint64_t publicationSerial)
    {
        record_.publicationSerial = publicationSerial;
        return *this;
    }
    // Replaces the whole state snapshot with a new one, so fields other than hasMedia and paused
    // keep their defaults.
    Rec& paused(bool isPaused)
    {
        PlaybackTraceStateSnapshot state;
        state.hasMedia = true;
        state.paused = isPaused;
        record_.state = state;
        return *this;
    }
    // A repeated key overwrites the value given before.
    Rec& with(const std::string& key, PlaybackTraceValue value)
    {
        record_.payload[key] = std::move(value);
        return *this;
    }

    // Not explicit, so a chain can stand directly in a list of records. It returns a copy, so one
    // Rec can serve as the base of several records.
    operator PlaybackTraceRecord() const { return record_; }

private:
    PlaybackTraceRecord record_;
};

// Numbers the records 1, 2, 3 ... in list order, as the recorder does.
inline std::vector<PlaybackTraceRecord> numbered(std::vector<PlaybackTraceRecord> records)
{
    // Counting starts before the first record, so three records get 1, 2, 3. A number set earlier
    // with seq() is overwritten.
    std::uint64_t sequence = 0;
    for (auto& record : records)
        record.sequence = ++sequence;
    return records;
}

// The identifiers of the issues, in order: the shape of a report at a glance.
inline std::vector<std::string> invariants(const std::vector<PlaybackTraceInvariantIssue>& issues)
{
    std::vector<std::string> names;
    for (const auto& issue : issues)
        names.push_back(issue.invariant);
    return names;
}

} // namespace orvan::test
