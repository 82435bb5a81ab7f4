#include "Platform/Files/LoadedMediaFilePresenter.hpp"

#include "Platform/Files/FileDescriptor.hpp"
#include "Platform/Threads/Queues/MainThread.hpp"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvan {

namespace {

std::string descriptorLink(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

} // namespace

// The file held for its identity, the inotify instance that watches it and
// the notifier that reads that instance on the main loop.
struct LoadedMediaFilePresenter::Watch {
    Watch(int fileDescriptor, int eventDescriptor)
        : file(fileDescriptor)
        , events(eventDescriptor)
    {
    }

    FileDescriptor file;
    FileDescriptor events;
    std::unique_ptr<QSocketNotifier> notifier;
};

std::shared_ptr<LoadedMediaFilePresenter> LoadedMediaFilePresenter::create(std::filesystem::path url, OnMove onMove)
{
    return std::make_shared<LoadedMediaFilePresenter>(Key {}, std::move(url), std::move(onMove));
}

LoadedMediaFilePresenter::LoadedMediaFilePresenter(Key, std::filesystem::path url, OnMove onMove)
    : observedURL_(std::move(url))
    , onMove_(std::move(onMove))
{
}

// The notifier goes before the descriptors it reads.
LoadedMediaFilePresenter::~LoadedMediaFilePresenter() { stopObservingFileSystem(); }

std::filesystem::path LoadedMediaFilePresenter::presentedItemURL() const
{
    const std::lock_guard guard(lock_);
    return observedURL_;
}

void LoadedMediaFilePresenter::presentedItemDidMove(const std::filesystem::path& to)
{
    std::filesystem::path from;
    {
        const std::lock_guard guard(lock_);
        // A move seen twice is reported once.
        if (observedURL_ == to)
            return;
        from = observedURL_;
        observedURL_ = to;
    }
    MainThread::post([weak = weak_from_this(), from, to] {
        const auto self = weak.lock();
        if (!self)
            return;
        if (self->onMove_)
            self->onMove_(*self, from, to);
        if (self->presentedItemURL() == to && self->watch_)
            self->startObservingFileSystem();
    });
}

void LoadedMediaFilePresenter::startObservingFileSystem()
{
    stopObservingFileSystem();
    const std::filesystem::path path = presentedItemURL();
    const int file = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (file < 0)
        return;
    auto watch = std::make_unique<Watch>(file, ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    // Through the descriptor's own link, so the watch is on the file held,
    // whatever the path names by now.
    // A removed name changes the file's link count, which inotify reports as
    // a change of its attributes (the held descriptor keeps it from going).
    constexpr std::uint32_t events = IN_MOVE_SELF | IN_ATTRIB | IN_DELETE_SELF;
    if (!watch->events.isOpen() || ::inotify_add_watch(watch->events.get(), descriptorLink(file).c_str(), events) < 0)
        return;
    watch->notifier = std::make_unique<QSocketNotifier>(watch->events.get(), QSocketNotifier::Read);
    const Watch* made = watch.get();
    QObject::connect(watch->notifier.get(), &QSocketNotifier::activated, watch->notifier.get(),
        [weak = weak_from_this(), made] {
            if (const auto self = weak.lock())
                self->fileSystemEvent(made);
        });
    watch_ = std::move(watch);
}

void LoadedMediaFilePresenter::stopObservingFileSystem() { watch_.reset(); }

void LoadedMediaFilePresenter::fileSystemEvent(const Watch* watch)
{
    // A replaced watch's late event.
    if (!watch_ || watch_.get() != watch)
        return;
    std::array<char, 4096> events {};
    while (::read(watch->events.get(), events.data(), events.size()) > 0) {
    }
    if (const auto path = currentPath(watch->file.get())) {
        presentedItemDidMove(*path);
        return;
    }
    struct stat held { };
    if (::fstat(watch->file.get(), &held) == 0 && held.st_nlink == 0)
        reportDeletionOnce();
}

void LoadedMediaFilePresenter::reportDeletionOnce()
{
    if (deletionReported_)
        return;
    deletionReported_ = true;
    MainThread::post([weak = weak_from_this()] {
        const auto self = weak.lock();
        if (self && self->onDeletion_)
            self->onDeletion_(*self);
    });
}

std::optional<std::filesystem::path> LoadedMediaFilePresenter::currentPath(int descriptor)
{
    std::array<char, 4096> buffer {};
    const ssize_t length = ::readlink(descriptorLink(descriptor).c_str(), buffer.data(), buffer.size() - 1);
    if (length <= 0)
        return std::nullopt;
    const std::string_view path(buffer.data(), static_cast<std::size_t>(length));
    constexpr std::string_view deleted = " (deleted)";
    if (path.size() >= deleted.size() && path.substr(path.size() - deleted.size()) == deleted)
        return std::nullopt;
    struct stat held { };
    struct stat named { };
    const std::string text(path);
    if (::fstat(descriptor, &held) != 0 || ::stat(text.c_str(), &named) != 0)
        return std::nullopt;
    // The name may already belong to another file.
    if (held.st_dev != named.st_dev || held.st_ino != named.st_ino)
        return std::nullopt;
    return std::filesystem::path(text);
}

} // namespace orvan
