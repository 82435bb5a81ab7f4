#pragma once

#include <filesystem>
#include <functional>
#include <memory>

namespace orvan {

// Reports changes to the files of one folder (written, created, deleted,
// renamed in or out) on the main thread, through inotify: Qt's own watcher
// misses edits made in place. One call per batch of events read; callers
// coalesce further as they need.
class FolderWatcher final {
public:
    FolderWatcher(const std::filesystem::path& folder, std::function<void()> onChange);
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // False when the folder could not be watched (it does not exist, or the
    // system's watch limit is reached).
    bool isWatching() const;

private:
    struct Implementation;
    std::unique_ptr<Implementation> implementation_;
};

} // namespace orvan
