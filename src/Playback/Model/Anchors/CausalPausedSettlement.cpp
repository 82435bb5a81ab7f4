/*
 * Acts as a stateless gate: each unmet condition returns nothing, and the caller can simply ask
 * again with newer inputs.
 */
#include "Playback/Model/Anchors/CausalPausedSettlement.hpp"

#include <cmath>

namespace orvan::CausalPausedSettlement {

std::optional<CausalPausedSettlementResult> resolve(std::optional<std::uint64_t> acceptedPublicationSerial,
    bool acceptedPublicationWasDrawn,
    std::optional<double> stableEnginePosition,
    bool interactionEnded, bool requiresPublication,
    bool requiresInteractionEnd)
{
    if (requiresInteractionEnd && !interactionEnded) {
        return std::nullopt;
    }
    if (!stableEnginePosition || !std::isfinite(*stableEnginePosition)) {
        return std::nullopt;
    }
    // A required serial of 7 that is accepted but not yet drawn still yields nothing.
    if (requiresPublication && (!acceptedPublicationSerial || !acceptedPublicationWasDrawn)) {
        return std::nullopt;
    }
    // Without the requirement, an accepted serial is passed on even if undrawn.
    return CausalPausedSettlementResult { *stableEnginePosition, acceptedPublicationSerial };
}

} // namespace orvan::CausalPausedSettlement
