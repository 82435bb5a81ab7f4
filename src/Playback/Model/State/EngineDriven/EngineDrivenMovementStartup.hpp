#pragma once

#include "Playback/Model/Identities/PlaybackGeneration.hpp"
#include "Playback/Model/Identities/TransportOperationToken.hpp"
#include "Playback/Model/PlaybackDirection.hpp"
#include "Playback/Model/State/EngineDriven/EngineDrivenMovementConfirmation.hpp"

#include <cstdint>
#include <optional>

namespace orvan {

// Follows one start of engine-driven playback until it is confirmed: the
// engine position has moved past the paused anchor in the direction of play
// and, for video, a frame published after the start shows a position on the
// moving side of it. Position and publication may come in either order;
// whichever completes the set confirms the start. Input for any token but
// the start's own is ignored. Main thread only.
class EngineDrivenMovementStartup {
public:
    // How the start was prepared.
    enum class Establishment {
        // A preserved paused pipeline plays on without a seek.
        preservedPipeline,
        // Ordinary playback was restored first.
        fresh,
    };

    // Starts following a start, forgetting the last confirmation.
    TransportOperationToken begin(const TransportOperationToken& token, PlaybackDirection direction, double rate,
        Establishment establishment);
    // Forgets the start in progress and the last confirmation.
    void cancel();
    // The paused position the start departs from, and the render pipeline's
    // last publication serial at that moment: only later ones count.
    void establish(const TransportOperationToken& token, double anchor,
        std::optional<std::uint64_t> publicationBaseline);
    void updateRate(double rate, const TransportOperationToken& token);

    // Whether a publication shows the start's movement: newer than the
    // baseline, and not behind the anchor in the direction of play. After a
    // start has been confirmed, publications of its token keep being judged
    // against its baseline and confirmed position.
    bool acceptsPublication(std::uint64_t serial, const TransportOperationToken& token,
        std::optional<double> position) const;
    std::optional<EngineDrivenMovementConfirmation> observePublication(std::uint64_t serial,
        const TransportOperationToken& token,
        std::optional<double> position, double now);
    // A position beyond the anchor by more than a rounding error counts as
    // movement; one that is not finite proves nothing.
    std::optional<EngineDrivenMovementConfirmation> observePosition(double position,
        const TransportOperationToken& token,
        bool requiresPublication, double now);

    const std::optional<EngineDrivenMovementConfirmation>& confirmation() const { return confirmation_; }
    std::optional<TransportOperationToken> activeToken() const;
    std::optional<TransportGeneration> activeGeneration() const;
    std::optional<Establishment> establishment() const;
    std::optional<double> anchorPosition() const;

    bool operator==(const EngineDrivenMovementStartup&) const = default;

private:
    struct Pending {
        TransportOperationToken token;
        PlaybackDirection direction;
        double rate;
        Establishment establishment;
        std::optional<double> anchor {};
        std::optional<std::uint64_t> publicationBaseline {};
        std::optional<std::uint64_t> publicationSerial {};
        // The latest position seen past the anchor.
        std::optional<double> confirmedPosition {};

        bool operator==(const Pending&) const = default;
    };

    Pending* pendingMatching(const TransportOperationToken& token);
    const Pending* pendingMatching(const TransportOperationToken& token) const;
    std::optional<EngineDrivenMovementConfirmation> complete(double now, bool requiresPublication);

    std::optional<EngineDrivenMovementConfirmation> confirmation_ {};
    std::optional<Pending> pending_ {};
};

} // namespace orvan
