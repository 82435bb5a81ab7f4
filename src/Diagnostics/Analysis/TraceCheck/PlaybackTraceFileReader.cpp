#include "Diagnostics/Analysis/TraceCheck/PlaybackTraceFileReader.hpp"

#include <cerrno>
#include <fstream>
#include <system_error>

namespace orvan::PlaybackTraceFileReader {
namespace {

constexpr std::string_view userMark = "USER_MARK";

} // namespace

Result read(std::istream& lines)
{
    std::vector<PlaybackTraceRecord> records;
    std::string line;
    std::size_t lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        // A file passed through a tool that writes CRLF still reads.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line == userMark)
            continue;
        auto record = PlaybackTraceRecord::decode(line);
        if (!record)
            return NotARecord { lineNumber };
        records.push_back(std::move(*record));
    }
    if (lines.bad())
        return Unreadable { "read error" };
    return records;
}

Result read(const std::filesystem::path& path)
{
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return Unreadable { "is a directory" };
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return Unreadable { std::error_code(errno, std::generic_category()).message() };
    return read(file);
}

} // namespace orvan::PlaybackTraceFileReader
