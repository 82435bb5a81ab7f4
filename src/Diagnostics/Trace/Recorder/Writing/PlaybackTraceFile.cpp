#include "Diagnostics/Trace/Recorder/Writing/PlaybackTraceFile.hpp"

#include "Platform/Log.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace orvan {

namespace {

// Whether an existing file of this size and name may be emptied: a trace
// path can come from outside the program (the launch environment), and a
// mistyped one must not wipe a document that happens to live there.
bool mayReplace(const std::filesystem::path& path, off_t size)
{
    return size == 0 || path.extension() == ".jsonl";
}

} // namespace

std::shared_ptr<PlaybackTraceFile> PlaybackTraceFile::create(const std::filesystem::path& path)
{
    // No symbolic link is followed at the last step, and nothing is emptied
    // before it is known to be a regular file; O_NONBLOCK keeps a FIFO
    // without a reader from stalling the caller.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return nullptr;
    struct stat status { };
    const bool replaceable = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)
        && mayReplace(path, status.st_size);
    const int flags = replaceable ? ::fcntl(descriptor, F_GETFL) : -1;
    if (!replaceable || flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0
        || ::ftruncate(descriptor, 0) != 0) {
        ::close(descriptor);
        return nullptr;
    }
    return std::shared_ptr<PlaybackTraceFile>(new PlaybackTraceFile(path, descriptor));
}

PlaybackTraceFile::PlaybackTraceFile(std::filesystem::path path, int descriptor)
    : path_(std::move(path))
    , descriptor_(descriptor)
{
}

PlaybackTraceFile::~PlaybackTraceFile()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

void PlaybackTraceFile::write(std::string_view bytes)
{
    if (descriptor_ < 0)
        return;
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            reportFailure("write", written < 0 ? errno : EIO);
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void PlaybackTraceFile::finish()
{
    if (descriptor_ < 0)
        return;
    // Some file systems cannot flush to storage; the data is still written.
    if (::fsync(descriptor_) != 0 && errno != EINVAL && errno != EROFS)
        reportFailure("flush", errno);
    if (::close(descriptor_) != 0 && errno != EINTR)
        reportFailure("close", errno);
    descriptor_ = -1;
}

void PlaybackTraceFile::reportFailure(std::string_view action, int error)
{
    if (failureReported_)
        return;
    failureReported_ = true;
    std::string message = "could not ";
    message.append(action);
    message.append(" the playback diagnostics trace: ");
    message.append(std::system_category().message(error));
    Log::write(message);
}

} // namespace orvan
