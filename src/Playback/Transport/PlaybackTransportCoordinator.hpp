#pragma once

#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Playback/Model/Identities/PlaybackGeneration.hpp"
#include "Playback/Model/Identities/PlaybackGenerationCounter.hpp"
#include "Playback/Model/Identities/TransportOperationToken.hpp"
#include "Playback/Transport/PlaybackTransportAnchor.hpp"
#include "Playback/Transport/PlaybackTransportDirective.hpp"
#include "Playback/Transport/PlaybackTransportMode.hpp"
#include "Playback/Transport/PlaybackTransportState.hpp"
#include "Playback/Transport/Transitions/PlaybackHandoff.hpp"

#include <optional>

namespace orvan {

// The transport's state machine for one media session: a stable mode or one
// handoff in flight. It decides and issues tokens but causes nothing; its one
// owner carries out the directives it answers with. Every token carries this
// coordinator's media session, so tokens of an earlier media never match.
class PlaybackTransportCoordinator {
public:
    PlaybackTransportCoordinator(const MediaSessionID& mediaSessionID, const PlaybackTransportMode& initialMode);

    const MediaSessionID& mediaSessionID() const { return mediaSessionID_; }
    const PlaybackTransportState& state() const { return state_.transport; }
    // The stable mode, or where the handoff in flight is going.
    PlaybackTransportMode stableOrTargetMode() const;
    // The generation of the most recent token issued (0 before the first).
    TransportGeneration transportGeneration() const { return state_.generations.current; }

    PlaybackTransportDirective request(const PlaybackTransportMode& mode, const PlaybackTransportAnchor& anchor);
    // A position operation continues into movement from its own position: a
    // handoff that started elsewhere cannot be kept, whatever its destination.
    PlaybackTransportDirective requestPositionContinuation(const PlaybackTransportMode& mode,
        const PlaybackTransportAnchor& anchor);
    // Starts the handoff in flight over from a new anchor, under a new token.
    PlaybackTransportDirective restartHandoff(const PlaybackTransportAnchor& anchor);

    // Moves the handoff of this token one phase on; false (and no change)
    // for a stale token or any phase but the next.
    bool advance(const TransportOperationToken& token, PlaybackHandoffPhase phase);
    // Ends the handoff of this token once it awaits destination evidence.
    bool complete(const TransportOperationToken& token);
    // Abandons the handoff of this token in whatever phase, settling on the
    // given mode or else its destination; absent for a stale token.
    std::optional<PlaybackTransportMode> recover(const TransportOperationToken& token,
        const std::optional<PlaybackTransportMode>& mode);
    // A position operation interrupted the transport and has already undone
    // the movement's effects: the mode is taken as stable, whatever was in
    // flight.
    void settlePositionInterruption(const PlaybackTransportMode& mode);
    // A token for work outside a handoff; later handoffs rank above it.
    TransportOperationToken takeOperationToken();

    bool operator==(const PlaybackTransportCoordinator&) const = default;

private:
    struct State {
        PlaybackGenerationCounter<TransportGeneration> generations;
        PlaybackTransportState transport;

        bool operator==(const State&) const = default;
    };

    PlaybackTransportDirective requestWhileStable(const PlaybackTransportMode& current,
        const PlaybackTransportMode& mode,
        const PlaybackTransportAnchor& anchor);
    PlaybackTransportDirective requestDuringHandoff(const PlaybackHandoff& handoff,
        const PlaybackTransportMode& mode,
        const PlaybackTransportAnchor& anchor);
    // Issues a token and puts a new handoff, at its first phase, in flight.
    PlaybackHandoff beginNewHandoff(const PlaybackTransportMode& source, const PlaybackTransportMode& destination,
        const PlaybackTransportAnchor& anchor);
    PlaybackTransportDirective supersede(const PlaybackHandoff& previous, const PlaybackTransportMode& destination,
        const PlaybackTransportAnchor& anchor);
    // The handoff in flight when it carries this token; null otherwise.
    const PlaybackHandoff* handoffMatching(const TransportOperationToken& token) const;

    MediaSessionID mediaSessionID_;
    State state_;
};

} // namespace orvan
