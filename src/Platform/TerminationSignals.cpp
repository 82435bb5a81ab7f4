/*
 * Carries a signal out of its handler and into the Qt event loop. The handler writes the signal's
 * number as one byte to a socket pair; a notifier on the other end wakes the loop, which reads the
 * byte and makes the callback, where ordinary code may run. The write end is a global shared with
 * the handler, so it also marks whether an instance is active.
 */
#include "Platform/TerminationSignals.hpp"

#include "Platform/Log.hpp"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvan {

namespace {

constexpr std::array<int, 2> handledSignals { SIGTERM, SIGINT };

// The write end for the handler, which may touch nothing else.
volatile sig_atomic_t signalWriteEnd = -1;

extern "C" void noteSignal(int signal)
{
    // The handler can interrupt code that is about to look at errno, and write() may change it.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    if (signalWriteEnd >= 0)
        [[maybe_unused]]
        const auto written = ::write(signalWriteEnd, &number, 1);
    errno = saved;
}

} // namespace

struct TerminationSignals::Watch {
    std::array<int, 2> pipe { -1, -1 };
    std::array<struct sigaction, handledSignals.size()> former {};
    std::unique_ptr<QSocketNotifier> notifier;
};

TerminationSignals::TerminationSignals(std::function<void(int signal)> onSignal)
    : watch_(std::make_unique<Watch>())
{
    if (signalWriteEnd >= 0) {
        Log::write("the termination signals are watched already.");
        return;
    }
    // Non-blocking at both ends: the handler can't hang on a full buffer, and the read loop stops
    // once the buffer is empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, watch_->pipe.data()) != 0) {
        Log::write("the termination signals cannot be watched: no socket pair.");
        return;
    }
    const int readEnd = watch_->pipe[1];
    watch_->notifier = std::make_unique<QSocketNotifier>(readEnd, QSocketNotifier::Read);
    QObject::connect(watch_->notifier.get(), &QSocketNotifier::activated, [readEnd, onSignal = std::move(onSignal)] {
        unsigned char number = 0;
        while (::read(readEnd, &number, 1) == 1) {
            if (onSignal)
                onSignal(number);
        }
    });
    // Set before the handlers are installed, so that the first signal already has somewhere to go.
    signalWriteEnd = watch_->pipe[0];
    struct sigaction action { };
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t index = 0; index < handledSignals.size(); ++index)
        ::sigaction(handledSignals[index], &action, &watch_->former[index]);
    installed_ = true;
}

TerminationSignals::~TerminationSignals()
{
    if (installed_) {
        // The former handlers return first, before the descriptor that noteSignal writes to is
        // withdrawn and closed.
        for (std::size_t index = 0; index < handledSignals.size(); ++index)
            ::sigaction(handledSignals[index], &watch_->former[index], nullptr);
        signalWriteEnd = -1;
    }
    // The notifier must go before the descriptor it watches is closed.
    watch_->notifier.reset();
    for (int end : watch_->pipe) {
        if (end >= 0)
            ::close(end);
    }
}

} // namespace orvan
