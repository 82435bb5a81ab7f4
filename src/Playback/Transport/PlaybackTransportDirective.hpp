#pragma once

#include "Playback/Model/Identities/TransportOperationToken.hpp"
#include "Playback/Transport/Transitions/PlaybackHandoff.hpp"

#include <variant>

namespace orvan {

// What the transport coordinator asks its owner to do after a request. The
// coordinator has already moved to the new state when it answers.
struct PlaybackTransportDirective {
    // Engine-driven playback goes on; only its rate changes.
    struct UpdateEngineRate {
        double rate;
        bool operator==(const UpdateEngineRate&) const = default;
    };
    // App-driven movement goes on; only its rate changes.
    struct UpdateAppRate {
        double rate;
        bool operator==(const UpdateAppRate&) const = default;
    };
    // Start this handoff out of a stable mode.
    struct BeginHandoff {
        PlaybackHandoff handoff;
        bool operator==(const BeginHandoff&) const = default;
    };
    // The handoff in flight keeps going, aimed at another rate of the same
    // family; this is the updated handoff.
    struct UpdatePendingDestination {
        PlaybackHandoff handoff;
        bool operator==(const UpdatePendingDestination&) const = default;
    };
    // Undo what the handoff with the previous token has done and start the
    // replacement instead.
    struct SupersedeHandoff {
        TransportOperationToken previous;
        PlaybackHandoff replacement;
        bool operator==(const SupersedeHandoff&) const = default;
    };
    struct None {
        bool operator==(const None&) const = default;
    };

    using Value = std::variant<UpdateEngineRate, UpdateAppRate, BeginHandoff, UpdatePendingDestination,
        SupersedeHandoff, None>;

    static PlaybackTransportDirective none() { return { None {} }; }

    bool isNone() const { return std::holds_alternative<None>(value); }
    // The case, when it is the one asked for; null otherwise. Not on a
    // temporary: the pointer would outlive it.
    template <class Case>
    const Case* as() const&
    {
        return std::get_if<Case>(&value);
    }
    template <class Case>
    const Case* as() const&& = delete;

    bool operator==(const PlaybackTransportDirective&) const = default;

    Value value;
};

} // namespace orvan
