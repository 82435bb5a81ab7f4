/*
 * Owns the descriptor of one trace file, writes bytes to it in full, then flushes and closes it.
 * finish leaves the descriptor at -1, which turns later writes, a second finish and the
 * destructor's close into no-ops.
 */
#include "Diagnostics/Trace/PlaybackTraceFile.hpp"

#include "Platform/Log.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace orvan {

std::shared_ptr<PlaybackTraceFile> PlaybackTraceFile::create(const std::filesystem::path& path)
{
    // An existing file is emptied, and programs started through exec do not inherit the
    // descriptor.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return nullptr;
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
        // May take less than offered: if 60 of 100 bytes go through, the next turn sends the other
        // 40.
        const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        // Zero counts as an I/O error, or the loop could spin.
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
    // A trace path may name a device or pipe, which has nothing to flush.
    if (::fsync(descriptor_) != 0 && errno != EINVAL && errno != EROFS)
        reportFailure("flush", errno);
    if (::close(descriptor_) != 0 && errno != EINTR)
        reportFailure("close", errno);
    descriptor_ = -1;
}

// Logs only the first failure of a file, so a full disk does not log once per record.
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
