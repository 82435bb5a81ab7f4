#pragma once

#include "Platform/Threads/Clock.hpp"

#include "Playback/Transport/Transitions/PlaybackTransitionDiagnostics.hpp"
#include "Playback/Transport/Transitions/PlaybackTransitionObservation.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvan {

// The watchdog over the one transition in force. Its owner reports the
// transition on every refresh poll; the watchdog times each phase, traces
// every phase change and supersession, reports once per phase a phase that
// nothing can end any more, and hands a failure phase that outlasted the
// retry delay back to the transition's own recovery, as it does a
// transition that reports its progress and has shown none for that long. It
// changes no playback state itself. Main thread only.
class PlaybackTransitionLifecycle final {
public:
    using Observation = PlaybackTransitionObservation;

    // The playback passes the system uptime.
    explicit PlaybackTransitionLifecycle(const Clock& clock);

    // The transition in force, none for no transition. Ignored while a
    // recovery runs: the next poll sees whatever the recovery left.
    void observe(std::optional<Observation> observation);
    void audit(double failureRetryDelay);
    std::optional<PlaybackTransitionDiagnostics> diagnostics() const;

private:
    struct Active {
        Observation observation;
        double phaseBeganAt = 0;
        bool reportedMissingProducer = false;
        std::optional<std::uint64_t> progress {};
        double progressedAt = 0;
    };

    void watch(Observation observation);
    // How long the watched transition has shown no progress; none when it
    // reports none.
    std::optional<double> stalledFor();
    void recover(std::string_view failure, double age);
    void recordFailure(std::string_view name, const Active& active, double age) const;

    const Clock& clock_;
    std::optional<Active> active_ {};
    // Kept while one transition supersedes another, for the diagnostics.
    std::optional<std::string> lastSupersession_ {};
    bool isRecovering_ = false;
};

} // namespace orvan
