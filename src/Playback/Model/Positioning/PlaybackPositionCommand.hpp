#pragma once

#include "Playback/Model/Positioning/KeyboardNavigationDirection.hpp"

#include <variant>

namespace orvan {

// A request that moves the playhead to a position of its own: a seek, or a
// single-frame step.
struct PlaybackPositionCommand {
    struct Seek {
        double position; // seconds
        bool accurate; // exact rather than to a keyframe
        bool operator==(const Seek&) const = default;
    };
    struct Step {
        KeyboardNavigationDirection direction;
        bool operator==(const Step&) const = default;
    };

    using Value = std::variant<Seek, Step>;

    static PlaybackPositionCommand seek(double position, bool accurate) { return { Seek { position, accurate } }; }
    static PlaybackPositionCommand step(KeyboardNavigationDirection direction) { return { Step { direction } }; }

    // The case, when it is the one asked for; null otherwise.
    template <class Case>
    const Case* as() const
    {
        return std::get_if<Case>(&value);
    }

    bool operator==(const PlaybackPositionCommand&) const = default;

    Value value;
};

} // namespace orvan
