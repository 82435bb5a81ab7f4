#pragma once

#include "Diagnostics/Trace/PlaybackTraceRecord.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Reading the payload of a recorded event. A key that is missing, or holds a
// value of another kind, reads as absent: recording sites are many and a
// reader must not trust any one of them to get a type right.
namespace orvan::PlaybackTracePayloadReading {

inline const PlaybackTraceValue* value(const PlaybackTraceRecord& record, std::string_view key)
{
    const auto found = record.payload.find(std::string(key));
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

inline std::optional<bool> flag(const PlaybackTraceRecord& record, std::string_view key)
{
    const auto* found = value(record, key);
    return found ? found->asBool() : std::nullopt;
}

inline std::optional<double> number(const PlaybackTraceRecord& record, std::string_view key)
{
    const auto* found = value(record, key);
    return found ? found->asDouble() : std::nullopt;
}

inline std::optional<std::uint64_t> serial(const PlaybackTraceRecord& record, std::string_view key)
{
    const auto* found = value(record, key);
    return found ? found->asUInt64() : std::nullopt;
}

} // namespace orvan::PlaybackTracePayloadReading
