#pragma once

#include <cstdint>
#include <optional>

namespace orvan {

struct CausalPausedSettlementResult {
    double stableEnginePosition = 0;
    // Absent when no publication was required and none was accepted.
    std::optional<std::uint64_t> publicationSerial {};

    bool operator==(const CausalPausedSettlementResult&) const = default;
};

namespace CausalPausedSettlement {

// A settlement that must also be tied to what the user sees: a stable
// finite engine position, the end of the interaction when one is awaited,
// and, when a publication is required, an accepted publication that has
// been drawn. Absent until all of them hold.
std::optional<CausalPausedSettlementResult> resolve(std::optional<std::uint64_t> acceptedPublicationSerial,
    bool acceptedPublicationWasDrawn,
    std::optional<double> stableEnginePosition,
    bool interactionEnded, bool requiresPublication,
    bool requiresInteractionEnd);

} // namespace CausalPausedSettlement

} // namespace orvan
