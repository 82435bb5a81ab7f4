#pragma once

#include "Diagnostics/Trace/PlaybackTraceRecord.hpp"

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

struct Unreadable {
    std::string reason;
    bool operator==(const Unreadable&) const = default;
};

struct NotARecord {
    std::size_t lineNumber = 0; // 1-based
    bool operator==(const NotARecord&) const = default;
};

using Result = std::variant<std::vector<PlaybackTraceRecord>, Unreadable, NotARecord>;

// A line that is neither a record nor a user mark (an empty line included)
// fails the whole read, naming the line: a file with foreign or truncated
// lines is not the session that the checks would be judging.
Result read(std::istream& lines);
Result read(const std::filesystem::path& path);

} // namespace PlaybackTraceFileReader

} // namespace orvan
