/*
 * Turns inotify events on a folder into plain calls of onChange. The constructor sets up the watch
 * and a notifier; when the descriptor becomes readable, the notifier runs drain, which empties the
 * queue and calls back once. What the events say is not looked at.
 */
#include "Platform/Files/FolderWatcher.hpp"

#include <QSocketNotifier>

#include <array>
#include <sys/inotify.h>
#include <unistd.h>

namespace orvan {

struct FolderWatcher::Implementation {
    int descriptor = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void()> onChange;

    ~Implementation()
    {
        // The notifier goes first, so it never watches a closed descriptor.
        notifier.reset();
        if (descriptor >= 0)
            ::close(descriptor);
    }

    void drain()
    {
        std::array<char, 4096> buffer {};
        bool changed = false;
        for (;;) {
            // The descriptor is non-blocking, so an empty queue ends the loop with -1 instead of
            // hanging the main thread.
            const ssize_t length = ::read(descriptor, buffer.data(), buffer.size());
            if (length <= 0)
                break;
            changed = true;
        }
        if (changed && onChange)
            onChange();
    }
};

FolderWatcher::FolderWatcher(const std::filesystem::path& folder, std::function<void()> onChange)
    : implementation_(std::make_unique<Implementation>())
{
    implementation_->onChange = std::move(onChange);
    const int descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor < 0)
        return;
    constexpr std::uint32_t events = IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
    if (inotify_add_watch(descriptor, folder.c_str(), events) < 0) {
        ::close(descriptor);
        return;
    }
    // Stored only once the watch stands, so isWatching stays false after either failure.
    implementation_->descriptor = descriptor;
    implementation_->notifier = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
    auto* implementation = implementation_.get();
    QObject::connect(implementation_->notifier.get(), &QSocketNotifier::activated, implementation_->notifier.get(),
        [implementation] { implementation->drain(); });
}

FolderWatcher::~FolderWatcher() = default;

bool FolderWatcher::isWatching() const
{
    return implementation_->descriptor >= 0;
}

} // namespace orvan
