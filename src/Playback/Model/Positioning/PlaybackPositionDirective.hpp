#pragma once

#include "Playback/Model/Positioning/PlaybackPositionCommand.hpp"

#include <variant>

namespace orvan {

// How a position command is carried out from the transport's current state.
struct PlaybackPositionDirective {
    // Run the command now.
    struct Execute {
        PlaybackPositionCommand command;
        bool operator==(const Execute&) const = default;
    };
    // Ask the transport to pause, and run the command once it has paused.
    struct RequestPauseThenExecute {
        PlaybackPositionCommand command;
        bool operator==(const RequestPauseThenExecute&) const = default;
    };
    // Only pause; the command is dropped.
    struct RequestPauseOnly {
        bool operator==(const RequestPauseOnly&) const = default;
    };

    using Value = std::variant<Execute, RequestPauseThenExecute, RequestPauseOnly>;

    static PlaybackPositionDirective execute(const PlaybackPositionCommand& command) { return { Execute { command } }; }
    static PlaybackPositionDirective requestPauseThenExecute(const PlaybackPositionCommand& command)
    {
        return { RequestPauseThenExecute { command } };
    }
    static PlaybackPositionDirective requestPauseOnly() { return { RequestPauseOnly {} }; }

    template <class Case>
    const Case* as() const
    {
        return std::get_if<Case>(&value);
    }

    bool operator==(const PlaybackPositionDirective&) const = default;

    Value value;
};

} // namespace orvan
