/*
 * Describes what started a playback transition as one of five alternatives in a variant, each
 * holding just the data its kind needs. The static factories build a value, and as() asks which
 * alternative it holds; the settlement reason is derived through the same query.
 */
#pragma once

#include "Playback/Model/Positioning/KeyboardNavigationDirection.hpp"
#include "Playback/Model/StablePlaybackAnchorSettlementReason.hpp"

#include <cstdint>
#include <variant>

namespace orvan {

// The work that started a playback transition.
struct PlaybackTransitionOperation {
    // As the first alternative of the variant, this is what an operation built from empty braces
    // holds: a seek to 0 that is not accurate.
    struct Seek {
        double position; // seconds
        bool accurate;
        bool operator==(const Seek&) const = default;
    };
    struct NeighbouringFrame {
        std::uint64_t request; // the step request's identity
        KeyboardNavigationDirection direction;
        bool operator==(const NeighbouringFrame&) const = default;
    };
    struct TransitionToStablePaused {
        bool operator==(const TransitionToStablePaused&) const = default;
    };
    struct TransportHandoff {
        bool operator==(const TransportHandoff&) const = default;
    };
    struct Scrub {
        bool operator==(const Scrub&) const = default;
    };

    using Value = std::variant<Seek, NeighbouringFrame, TransitionToStablePaused, TransportHandoff, Scrub>;

    static PlaybackTransitionOperation seek(double position, bool accurate) { return { Seek { position, accurate } }; }
    static PlaybackTransitionOperation neighbouringFrame(std::uint64_t request, KeyboardNavigationDirection direction)
    {
        return { NeighbouringFrame { request, direction } };
    }
    static PlaybackTransitionOperation transitionToStablePaused() { return { TransitionToStablePaused {} }; }
    static PlaybackTransitionOperation transportHandoff() { return { TransportHandoff {} }; }
    static PlaybackTransitionOperation scrub() { return { Scrub {} }; }

    // The reason under which a transition of this operation settles its
    // paused anchor.
    StablePlaybackAnchorSettlementReason stableAnchorSettlementReason() const;

    // Null when another alternative is held. The pointer leads into this object, so it must not
    // outlive it or be kept across an assignment to it.
    template <class Case>
    const Case* as() const
    {
        return std::get_if<Case>(&value);
    }

    // Equal only when both hold the same alternative with equal fields; seek positions compare as
    // exact doubles, without a tolerance.
    bool operator==(const PlaybackTransitionOperation&) const = default;

    // Public, with no constructor declared, so that the struct stays an aggregate and the
    // factories can fill it with braces.
    Value value;
};

} // namespace orvan
