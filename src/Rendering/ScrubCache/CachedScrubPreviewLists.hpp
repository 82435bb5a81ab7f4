#pragma once

#include "Rendering/Frames/CachedScrubPreviewRequest.hpp"

#include <array>
#include <optional>

namespace orvan {

// The lists of doubles that a cached preview hands to the engine's render
// call, and what the engine writes back into them: the position of the
// frame it drew, whether it queued a prefetch, and whether it covers the
// request without a new picture. Each list lives only for one render call.
struct CachedScrubPreviewLists {
    using List = std::array<double, 3>;

    // [target, maximum interval, NaN]; the engine writes the drawn position.
    List preview {};
    // [prefetch lead, frame interval, NaN]; a finite third element: queued.
    List prefetch {};
    // [ordered-from (0 when absent), mode, 0]; a third element above 0:
    // covered. The mode is 1 for partial coverage, else 0; a step asks for
    // its neighbour with -2 (forward) or -1 (backward).
    List ordered {};

    static CachedScrubPreviewLists make(const CachedScrubPreviewRequest& request);
    // The longest gap between frames the cache may treat as one frame.
    static double maximumInterval(double frameInterval);
    // [target, ordered-from, maximum interval], asked before a refresh.
    static List readiness(double target, double orderedFrom, double frameInterval);

    // None while the engine drew nothing (the element is still not finite).
    std::optional<double> drawnPosition() const;
    std::optional<double> queuedPrefetch() const;
    bool coversRequest() const { return ordered[2] > 0; }
};

} // namespace orvan
