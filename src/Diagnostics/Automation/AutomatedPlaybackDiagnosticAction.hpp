#pragma once

#include "Playback/Model/Positioning/KeyboardNavigationDirection.hpp"

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvan {

enum class AutomatedPlaybackDiagnosticDirection {
    backward,
    forward,
};

// "backward" or "forward".
std::string_view rawValue(AutomatedPlaybackDiagnosticDirection direction);
std::optional<AutomatedPlaybackDiagnosticDirection> automatedPlaybackDiagnosticDirection(std::string_view rawValue);
constexpr KeyboardNavigationDirection playbackDirection(AutomatedPlaybackDiagnosticDirection direction)
{
    return direction == AutomatedPlaybackDiagnosticDirection::backward ? KeyboardNavigationDirection::backward
                                                                       : KeyboardNavigationDirection::forward;
}

// One action of the diagnostic scenario. A percent is a share of the media's
// duration (40 is 40 %); a relative percent is a signed share added to a
// starting position; a rate is a signed playback rate, negative moving
// backward.
struct AutomatedPlaybackDiagnosticAction {
    using Direction = AutomatedPlaybackDiagnosticDirection;

    // Stop tracking, normal speed, pause, seek there and wait for the pause
    // to settle.
    struct Reset {
        double toPercent = 0;
        bool operator==(const Reset&) const = default;
    };
    struct Wait {
        std::int64_t milliseconds = 0;
        bool operator==(const Wait&) const = default;
    };
    // Ordinary playback at that speed.
    struct Play {
        double speed = 1;
        bool operator==(const Play&) const = default;
    };
    struct Step {
        Direction direction = Direction::forward;
        bool operator==(const Step&) const = default;
    };
    struct StepRepeated {
        Direction direction = Direction::forward;
        std::int64_t count = 0;
        std::int64_t intervalMilliseconds = 0;
        bool operator==(const StepRepeated&) const = default;
    };
    // Forward first, then backward, and so on.
    struct AlternatingSteps {
        std::int64_t count = 0;
        std::int64_t intervalMilliseconds = 0;
        bool operator==(const AlternatingSteps&) const = default;
    };
    struct FramePlayback {
        Direction direction = Direction::forward;
        std::int64_t milliseconds = 0;
        bool operator==(const FramePlayback&) const = default;
    };
    struct Track {
        double rate = 0;
        bool operator==(const Track&) const = default;
    };
    struct Seek {
        double toPercent = 0;
        bool operator==(const Seek&) const = default;
    };
    struct Scrub {
        double relativePercent = 0;
        std::int64_t milliseconds = 0;
        std::int64_t updates = 0;
        bool operator==(const Scrub&) const = default;
    };
    // One scrub through several targets, each relative to where it began.
    struct ScrubPath {
        std::vector<double> relativePercents;
        std::int64_t millisecondsPerSegment = 0;
        std::int64_t updatesPerSegment = 0;
        bool operator==(const ScrubPath&) const = default;
    };
    // Held-key time navigation.
    struct Navigate {
        Direction direction = Direction::forward;
        double relativePercent = 0;
        std::int64_t milliseconds = 0;
        std::int64_t updates = 0;
        bool operator==(const Navigate&) const = default;
    };
    // Pause, or end a tracking without resuming.
    struct Pause {
        bool operator==(const Pause&) const = default;
    };

    using Case = std::variant<Reset, Wait, Play, Step, StepRepeated, AlternatingSteps, FramePlayback, Track, Seek, Scrub,
        ScrubPath, Navigate, Pause>;

    template <class Value>
    requires std::constructible_from<Case, Value>
    AutomatedPlaybackDiagnosticAction(Value value)
        : value(std::move(value))
    {
    }

    // False for a wait only: the trace labels the step "delay" rather than
    // "input".
    bool isInput() const { return !std::holds_alternative<Wait>(value); }
    // The one-line text that labels the step in the trace.
    std::string description() const;

    Case value;

    bool operator==(const AutomatedPlaybackDiagnosticAction&) const = default;
};

} // namespace orvan
