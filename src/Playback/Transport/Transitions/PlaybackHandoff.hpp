#pragma once

#include "Playback/Model/Identities/TransportOperationToken.hpp"
#include "Playback/Transport/PlaybackTransportAnchor.hpp"
#include "Playback/Transport/PlaybackTransportMode.hpp"
#include "Playback/Transport/Transitions/PlaybackHandoffPhase.hpp"

namespace orvan {

// One move from one transport mode to another, in flight. Its token, source
// and anchor are fixed for its whole life; only the destination rate and the
// phase move on, and every effect it causes carries the token.
class PlaybackHandoff {
public:
    PlaybackHandoff(const TransportOperationToken& token, const PlaybackTransportMode& source,
        const PlaybackTransportMode& destination, const PlaybackTransportAnchor& anchor,
        PlaybackHandoffPhase phase)
        : token_(token)
        , source_(source)
        , destination_(destination)
        , anchor_(anchor)
        , phase_(phase)
    {
    }

    const TransportOperationToken& token() const { return token_; }
    const PlaybackTransportMode& source() const { return source_; }
    const PlaybackTransportMode& destination() const { return destination_; }
    const PlaybackTransportAnchor& anchor() const { return anchor_; }
    PlaybackHandoffPhase phase() const { return phase_; }

    void setDestination(const PlaybackTransportMode& destination) { destination_ = destination; }
    void setPhase(PlaybackHandoffPhase phase) { phase_ = phase; }

    bool operator==(const PlaybackHandoff&) const = default;

private:
    TransportOperationToken token_;
    PlaybackTransportMode source_;
    PlaybackTransportMode destination_;
    PlaybackTransportAnchor anchor_;
    PlaybackHandoffPhase phase_;
};

} // namespace orvan
