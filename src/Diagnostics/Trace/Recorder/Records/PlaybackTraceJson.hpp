#pragma once

#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceRecord.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

// The JSON form of trace records and their parts. Kept out of the record's
// own header so that recording sites do not compile the JSON library.
namespace orvan::PlaybackTraceJson {

// Appends the record as one line: compact JSON with the keys of every
// object in ascending order, then a line feed. False, with the line as it
// was, when a double anywhere in the record is NaN or infinite.
bool appendLine(std::string& line, const PlaybackTraceRecord& record);
// The same with another session id than the record's own.
bool appendLine(std::string& line, const PlaybackTraceRecord& record, std::string_view sessionID);

// null, a truth value, a whole number within the signed 64-bit range
// (3 and 3.0 alike), any other number, or a string; arrays and objects fail.
std::optional<PlaybackTraceValue> decodeValue(const nlohmann::json& json);
std::optional<PlaybackTraceStateSnapshot> decodeSnapshot(const nlohmann::json& json);
std::optional<PlaybackTraceRecord> decodeRecord(const nlohmann::json& json);

} // namespace orvan::PlaybackTraceJson
