#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QSocketNotifier;

namespace orvan {

// Follows one file while it is renamed or moved within its file system, so
// that whatever names the open media can follow it. The file is held open
// for its identity only (O_PATH) and watched by inotify for a move of the
// file itself; the new name is the descriptor's path, taken only while it
// still names the same file. A deletion, a file made anew under the old
// name, or a move to another file system (a copy, then a deletion) is not
// a move and is not reported as one: the file's last name going is
// reported once, through onDeletion. A rename of a folder above the file
// is not seen: inotify reports the moves of the file itself only.
//
// Made on the main thread, which gets every report: onMove runs on a later
// turn of the main loop, and never once the presenter is gone. The observed
// path may be read from any thread.
class LoadedMediaFilePresenter final : public std::enable_shared_from_this<LoadedMediaFilePresenter> {
    struct Key {
        explicit Key() = default;
    };

public:
    using OnMove = std::function<void(LoadedMediaFilePresenter& presenter, const std::filesystem::path& from,
        const std::filesystem::path& to)>;

    using OnDeletion = std::function<void(LoadedMediaFilePresenter& presenter)>;

    static std::shared_ptr<LoadedMediaFilePresenter> create(std::filesystem::path url, OnMove onMove);
    // Called once, on a later turn of the main loop, when the file has no
    // name left; set before the watch starts.
    void setOnDeletion(OnDeletion onDeletion) { onDeletion_ = std::move(onDeletion); }
    LoadedMediaFilePresenter(Key, std::filesystem::path url, OnMove onMove);
    ~LoadedMediaFilePresenter();
    LoadedMediaFilePresenter(const LoadedMediaFilePresenter&) = delete;
    LoadedMediaFilePresenter& operator=(const LoadedMediaFilePresenter&) = delete;

    // The file's path as last known.
    std::filesystem::path presentedItemURL() const;
    // The file is now at the path: reported once, on a later turn of the
    // main loop, unless it is where the file already was.
    void presentedItemDidMove(const std::filesystem::path& to);

    // Starts (or restarts, on the observed path) the watch; without a file
    // to open there is none.
    void startObservingFileSystem();
    void stopObservingFileSystem();
    bool isObservingFileSystem() const { return watch_ != nullptr; }

    // The path a descriptor's file has now; none once it was deleted or its
    // path names another file.
    static std::optional<std::filesystem::path> currentPath(int descriptor);

private:
    struct Watch;

    void fileSystemEvent(const Watch* watch);
    void reportDeletionOnce();

    mutable std::mutex lock_;
    std::filesystem::path observedURL_;
    OnMove onMove_;
    OnDeletion onDeletion_;
    bool deletionReported_ = false;
    std::unique_ptr<Watch> watch_;
};

} // namespace orvan
