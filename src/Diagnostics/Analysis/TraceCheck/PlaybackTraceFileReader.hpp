#pragma once

#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceRecord.hpp"

#include <cstddef>
#include <filesystem>
#include <istream>
#include <string>
#include <variant>
#include <vector>

namespace orvan {

// Reads a trace file back into records, passing over the "USER_MARK" lines
// that a session may hold between them.
namespace PlaybackTraceFileReader {

// No record comes near this; a longer line is not read into memory whole.
inline constexpr std::size_t maximumLineBytes = std::size_t { 16 } * 1024 * 1024;

struct Unreadable {
    std::string reason;
    bool operator==(const Unreadable&) const = default;
};

struct NotARecord {
    std::size_t lineNumber = 0; // 1-based
    bool operator==(const NotARecord&) const = default;
};

struct LineTooLong {
    std::size_t lineNumber = 0; // 1-based
    bool operator==(const LineTooLong&) const = default;
};

// The records of a trace whose last line is cut short: the file of a program
// that ended while it wrote, whose complete lines are still its session.
struct CutShort {
    std::vector<PlaybackTraceRecord> records;
    std::size_t lineNumber = 0; // 1-based, the cut line
    bool operator==(const CutShort&) const = default;
};

using Result = std::variant<std::vector<PlaybackTraceRecord>, Unreadable, NotARecord, LineTooLong, CutShort>;

// A line that is neither a record nor a user mark (an empty line included)
// fails the whole read, naming the line: a file with foreign or truncated
// lines is not the session that the checks would be judging. So does a line
// longer than `maximumLineBytes`. The one exception is a last line without
// its line end that is not a record: it was cut short, and the lines before
// it are read as `CutShort`.
Result read(std::istream& lines);
// Only a regular file is read: a FIFO, a device or a directory is refused
// without blocking in open or reading without end.
Result read(const std::filesystem::path& path);

} // namespace PlaybackTraceFileReader

} // namespace orvan
