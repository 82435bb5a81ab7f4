#pragma once

#include <ostream>
#include <span>
#include <string>

// The trace check as a command: reads one trace file, checks its invariants,
// summarizes ownership and prints the report.
namespace orvan::PlaybackTraceCheckCommand {

inline constexpr int exitClean = 0; // no issue
inline constexpr int exitIssues = 1; // the report has issues
inline constexpr int exitUnusable = 2; // no file, an unreadable file, a line too long or not a record

// A trace whose last line is cut short (a program that ended while writing)
// is judged by its complete lines, with a warning naming the cut line.

// `arguments` without the program name: exactly one trace file path.
int run(std::span<const std::string> arguments, std::ostream& out, std::ostream& err);

} // namespace orvan::PlaybackTraceCheckCommand
