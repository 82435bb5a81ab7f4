#pragma once

#include "Diagnostics/Trace/PlaybackTraceRecord.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Payload reading for offline analysis. A trace file may come from any build
// of the program, so a key that is missing or holds a value of another kind
// reads as absent instead of stopping the analysis.
namespace orvan::PlaybackTraceRecordReading {

inline const PlaybackTraceValue* value(const PlaybackTraceRecord& record, std::string_view key)
{
    const auto found = record.payload.find(std::string(key));
    return found != record.payload.end() ? &found->second : nullptr;
}

inline std::optional<std::string> text(const PlaybackTraceRecord& record, std::string_view key)
{
    const auto* found = value(record, key);
    return found ? found->asString() : std::nullopt;
}

inline bool textEquals(const PlaybackTraceRecord& record, std::string_view key, std::string_view expected)
{
    const auto* found = value(record, key);
    const auto* stored = found ? std::get_if<std::string>(&found->storage()) : nullptr;
    return stored && *stored == expected;
}

// Only the boolean true counts; "yes", 1 and a missing key do not.
inline bool isTrue(const PlaybackTraceRecord& record, std::string_view key)
{
    const auto* found = value(record, key);
    return found && found->asBool() == true;
}

// A double, or an integer read as a double.
inline std::optional<double> number(const PlaybackTraceRecord& record, std::string_view key)
{
    const auto* found = value(record, key);
    return found ? found->asDouble() : std::nullopt;
}

// An integer of zero or more; a whole double does not count.
inline std::optional<std::uint64_t> count(const PlaybackTraceRecord& record, std::string_view key)
{
    const auto* found = value(record, key);
    return found ? found->asUInt64() : std::nullopt;
}

} // namespace orvan::PlaybackTraceRecordReading
