#pragma once

#include <functional>
#include <memory>

namespace orvan {

// SIGTERM and SIGINT, turned into a call on the main thread: the handler
// only writes the signal's number into a pipe, which the main loop reads.
// One instance at a time; the former handlers come back when it goes.
class TerminationSignals final {
public:
    explicit TerminationSignals(std::function<void(int signal)> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the pipe or the handlers could not be set up.
    bool isInstalled() const { return installed_; }

private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
    bool installed_ = false;
};

} // namespace orvan
