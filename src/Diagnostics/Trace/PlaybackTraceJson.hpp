#pragma once

#include "Diagnostics/Trace/PlaybackTraceRecord.hpp"

#include <nlohmann/json.hpp>

#include <optional>

// The JSON form of trace records and their parts. Kept out of the record's
// own header so that recording sites do not compile the JSON library.
namespace orvan::PlaybackTraceJson {

// Absent when a double in the value is not finite.
std::optional<nlohmann::json> encode(const PlaybackTraceValue& value);
std::optional<nlohmann::json> encode(const PlaybackTraceStateSnapshot& snapshot);
std::optional<nlohmann::json> encode(const PlaybackTraceRecord& record);

// null, a truth value, a whole number within the signed 64-bit range
// (3 and 3.0 alike), any other number, or a string; arrays and objects fail.
std::optional<PlaybackTraceValue> decodeValue(const nlohmann::json& json);
std::optional<PlaybackTraceStateSnapshot> decodeSnapshot(const nlohmann::json& json);
std::optional<PlaybackTraceRecord> decodeRecord(const nlohmann::json& json);

} // namespace orvan::PlaybackTraceJson
