#pragma once

#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Playback/Model/StablePlaybackAnchor.hpp"
#include "Playback/Model/StablePlaybackAnchorSettlementReason.hpp"

#include <cstdint>
#include <optional>

namespace orvan {

// The established paused anchor and the settlement in progress, tied by a
// generation. Every settlement takes a new generation, so a component that
// kept the Pending of an earlier settlement can never establish an anchor
// with it later. Main thread only.
class StablePlaybackAnchorCoordinator {
public:
    struct Pending {
        MediaSessionID mediaSessionID;
        std::uint64_t generation = 0;
        StablePlaybackAnchorSettlementReason reason = StablePlaybackAnchorSettlementReason::mediaLoad;
        // Where the settlement expects to land, when known in advance.
        std::optional<double> proposedPosition {};

        bool operator==(const Pending&) const = default;
    };

    StablePlaybackAnchorCoordinator() = default;
    StablePlaybackAnchorCoordinator(std::optional<StablePlaybackAnchor> anchor, std::optional<Pending> pending,
        std::uint64_t generation);

    const std::optional<StablePlaybackAnchor>& anchor() const { return anchor_; }
    const std::optional<Pending>& pending() const { return pending_; }
    std::uint64_t generation() const { return generation_; }

    bool isSettling() const { return pending_.has_value(); }
    bool hasStableAnchor() const { return anchor_.has_value() && !pending_.has_value(); }

    // Starts a settlement under a new generation; the established anchor
    // stops counting at once. A proposed position that is not finite is
    // stored as absent.
    Pending begin(const MediaSessionID& mediaSessionID, StablePlaybackAnchorSettlementReason reason,
        std::optional<double> proposedPosition);
    // The same as begin(), named for a settlement that replaces one in progress.
    Pending supersede(const MediaSessionID& mediaSessionID, StablePlaybackAnchorSettlementReason reason,
        std::optional<double> proposedPosition);

    // Establishes the anchor of the caller's settlement. Absent, and nothing
    // changes, when that settlement is no longer the pending one (in any
    // field) or the position is not finite.
    std::optional<StablePlaybackAnchor> establish(const Pending& settlement, double position,
        std::optional<std::uint64_t> publicationSerial);

    // Forgets anchor and settlement, for a media replacement.
    void reset();

    bool operator==(const StablePlaybackAnchorCoordinator&) const = default;

private:
    std::optional<StablePlaybackAnchor> anchor_ {};
    std::optional<Pending> pending_ {};
    std::uint64_t generation_ = 0;
};

} // namespace orvan
