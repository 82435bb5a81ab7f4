#pragma once

#include "Playback/Model/State/Movement/PlaybackMovementRegime.hpp"

#include <variant>

namespace orvan {

// What a movement is meant to achieve, before it is known which clock will
// carry it.
struct PlaybackMovementIntent {
    struct Tracking {
        double rate; // signed; negative moves backward
        bool operator==(const Tracking&) const = default;
    };
    struct OrdinaryForwardPlayback {
        bool operator==(const OrdinaryForwardPlayback&) const = default;
    };
    struct DiscreteFrameStep {
        bool operator==(const DiscreteFrameStep&) const = default;
    };
    struct Seek {
        bool operator==(const Seek&) const = default;
    };

    using Value = std::variant<Tracking, OrdinaryForwardPlayback, DiscreteFrameStep, Seek>;

    static PlaybackMovementIntent tracking(double rate) { return { Tracking { rate } }; }
    static PlaybackMovementIntent ordinaryForwardPlayback() { return { OrdinaryForwardPlayback {} }; }
    static PlaybackMovementIntent discreteFrameStep() { return { DiscreteFrameStep {} }; }
    static PlaybackMovementIntent seek() { return { Seek {} }; }

    // Tracking plays under the engine's clock only forward and up to the
    // policy's maximum direct rate, read at each call; a rate of exactly 0 is
    // a standstill, and every other rate (reverse, faster, not a number) is
    // the logical clock's.
    PlaybackMovementRegime regime() const;

    template <class Case>
    const Case* as() const
    {
        return std::get_if<Case>(&value);
    }

    bool operator==(const PlaybackMovementIntent&) const = default;

    Value value;
};

} // namespace orvan
