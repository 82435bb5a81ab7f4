#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

namespace orvan {

// The open file of one trace session. Writing and finishing happen on the
// recorder's writer queue only. A trace is a diagnostic aid, so a failing
// disk never stops the session; the first failure is logged so the user
// knows the file is incomplete, later ones of the same session are not.
class PlaybackTraceFile final {
public:
    // Creates the file, or empties an existing regular file that is empty
    // already or named ".jsonl", and opens it for writing. Null when that
    // fails, and for a symbolic link, a device, a pipe or a folder, or any
    // other file with contents.
    static std::shared_ptr<PlaybackTraceFile> create(const std::filesystem::path& path);

    ~PlaybackTraceFile();
    PlaybackTraceFile(const PlaybackTraceFile&) = delete;
    PlaybackTraceFile& operator=(const PlaybackTraceFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

    void write(std::string_view bytes);
    // Flushes to storage and closes; nothing is written afterwards.
    void finish();

private:
    PlaybackTraceFile(std::filesystem::path path, int descriptor);
    void reportFailure(std::string_view action, int error);

    const std::filesystem::path path_;
    int descriptor_ = -1;
    bool failureReported_ = false;
};

} // namespace orvan
