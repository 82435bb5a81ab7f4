#pragma once

#include <functional>
#include <string_view>

namespace orvan::Log {

// Writes one line, "Orvan: " followed by the message, to standard error in a
// single write, so lines from several threads never interleave.
void write(std::string_view message);
// Writes the line exactly as given, for diagnostics whose whole line is
// prescribed (they carry the product name themselves).
void writeLine(std::string_view line);

// The debug level: what the engine and the system's libraries say while they
// probe the machine (hardware decoders, sound outputs), and how the program
// found its surroundings. Written like `write`, but only while the level is
// on; off unless the environment variable "ORVAN_LOG" is "debug" when the
// program starts (`debugEnabledByEnvironment`).
inline constexpr const char* levelVariable = "ORVAN_LOG";
void debug(std::string_view message);
bool debugEnabled();
void setDebugEnabled(bool enabled);
bool debugEnabledByEnvironment();

// Tests capture lines instead of reading standard error. The sink receives the
// whole line without its line feed; an empty sink restores standard error.
using Sink = std::function<void(std::string_view line)>;
void setSinkForTesting(Sink sink);

} // namespace orvan::Log
