#pragma once

#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceRecord.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// Reading the payload of a recorded event, while recording and in offline
// analysis alike. A key that is missing, or holds a value of another kind,
// reads as absent: recording sites are many, a trace file may come from any
// build, and no reader may trust either to get a type right.
namespace orvan::PlaybackTracePayloadReading {

inline const PlaybackTraceValue* value(const PlaybackTraceRecord& record, std::string_view key)
{
    const auto found = record.payload.find(key);
    return found != record.payload.end() ? &found->second : nullptr;
}

// The value as recorded, or `null` when the key is missing.
inline PlaybackTraceValue copied(const PlaybackTraceRecord& record, std::string_view key)
{
    const auto* found = value(record, key);
    return found ? *found : PlaybackTraceValue::null();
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

inline std::optional<bool> flag(const PlaybackTraceRecord& record, std::string_view key)
{
    const auto* found = value(record, key);
    return found ? found->asBool() : std::nullopt;
}

// Only the boolean true counts; "yes", 1 and a missing key do not.
inline bool isTrue(const PlaybackTraceRecord& record, std::string_view key)
{
    return flag(record, key) == true;
}

// A double, or an integer read as a double.
inline std::optional<double> number(const PlaybackTraceRecord& record, std::string_view key)
{
    const auto* found = value(record, key);
    return found ? found->asDouble() : std::nullopt;
}

// An integer of zero or more (a serial, generation or identifier); a whole
// double does not count.
inline std::optional<std::uint64_t> serial(const PlaybackTraceRecord& record, std::string_view key)
{
    const auto* found = value(record, key);
    return found ? found->asUInt64() : std::nullopt;
}

} // namespace orvan::PlaybackTracePayloadReading
