#pragma once

#include "Playback/Model/Identities/PlaybackGeneration.hpp"

#include <cstdint>

namespace orvan {

// Issues the generations of one kind for one owner. It starts at 0 and issues
// 1 first, so 0 is never issued; at the top of the 64-bit range it wraps.
// Advancing without starting new work is how an owner makes everything it
// has outstanding stale.
template <PlaybackGeneration G>
struct PlaybackGenerationCounter {
    constexpr PlaybackGenerationCounter() = default;
    constexpr explicit PlaybackGenerationCounter(G current)
        : current(current)
    {
    }

    constexpr G advance()
    {
        // Unsigned arithmetic wraps by definition.
        current = G(current.rawValue() + 1);
        return current;
    }

    constexpr bool operator==(const PlaybackGenerationCounter&) const = default;

    G current { std::uint64_t { 0 } };
};

} // namespace orvan
