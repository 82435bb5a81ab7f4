#include "Diagnostics/Analysis/TraceCheck/PlaybackTraceFileReader.hpp"

#include "Platform/Files/FileDescriptor.hpp"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace orvan::PlaybackTraceFileReader {
namespace {

constexpr std::string_view userMark = "USER_MARK";
constexpr std::size_t chunkBytes = 64 * 1024;

std::string errorText(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

// Takes the text in chunks and judges it line by line, holding at most one
// line (and one chunk) at a time.
class LineJudge {
public:
    // Empty while the text may go on.
    std::optional<Result> feed(std::string_view chunk)
    {
        while (!chunk.empty()) {
            const auto end = chunk.find('\n');
            const auto segment = chunk.substr(0, end);
            if (line_.size() + segment.size() > maximumLineBytes)
                return LineTooLong { lineNumber_ + 1 };
            line_.append(segment);
            if (end == std::string_view::npos)
                break;
            if (auto failure = judgeLine())
                return failure;
            chunk.remove_prefix(end + 1);
        }
        return std::nullopt;
    }

    Result finish()
    {
        // A last line without its line end is still a line; one that is not
        // a record is where the writing stopped.
        if (!line_.empty() && judgeLine())
            return CutShort { std::move(records_), lineNumber_ };
        return std::move(records_);
    }

private:
    std::optional<Result> judgeLine()
    {
        ++lineNumber_;
        // A file passed through a tool that writes CRLF still reads.
        if (!line_.empty() && line_.back() == '\r')
            line_.pop_back();
        if (line_ != userMark) {
            auto record = PlaybackTraceRecord::decode(line_);
            if (!record)
                return NotARecord { lineNumber_ };
            records_.push_back(std::move(*record));
        }
        line_.clear();
        return std::nullopt;
    }

    std::vector<PlaybackTraceRecord> records_;
    std::string line_;
    std::size_t lineNumber_ = 0;
};

// `readSome(buffer, size, error)` fills the buffer and answers the bytes
// read: 0 at the end, or sets `error` to the reason it could not read.
template <class ReadSome>
Result judge(ReadSome readSome)
{
    LineJudge judge;
    std::string chunk(chunkBytes, '\0');
    for (;;) {
        std::optional<std::string> error;
        const std::size_t count = readSome(chunk.data(), chunk.size(), error);
        if (error)
            return Unreadable { std::move(*error) };
        if (count == 0)
            return judge.finish();
        if (auto verdict = judge.feed(std::string_view(chunk.data(), count)))
            return std::move(*verdict);
    }
}

} // namespace

Result read(std::istream& lines)
{
    return judge([&lines](char* buffer, std::size_t size, std::optional<std::string>& error) {
        lines.read(buffer, static_cast<std::streamsize>(size));
        if (lines.bad())
            error = "read error";
        return static_cast<std::size_t>(lines.gcount());
    });
}

Result read(const std::filesystem::path& path)
{
    // Non-blocking, so that opening a FIFO without a writer returns at once;
    // the type is checked on the opened file, not on the name.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0)
        return Unreadable { errorText(errno) };
    struct stat status { };
    if (::fstat(file.get(), &status) != 0)
        return Unreadable { errorText(errno) };
    if (S_ISDIR(status.st_mode))
        return Unreadable { "is a directory" };
    if (!S_ISREG(status.st_mode))
        return Unreadable { "is not a regular file" };
    return judge([&file](char* buffer, std::size_t size, std::optional<std::string>& error) -> std::size_t {
        for (;;) {
            const ssize_t count = ::read(file.get(), buffer, size);
            if (count >= 0)
                return static_cast<std::size_t>(count);
            if (errno != EINTR) {
                error = errorText(errno);
                return 0;
            }
        }
    });
}

} // namespace orvan::PlaybackTraceFileReader
