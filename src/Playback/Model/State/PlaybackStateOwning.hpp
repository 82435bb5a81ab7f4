#pragma once

#include "Playback/Model/StablePlaybackAnchor.hpp"
#include "Playback/Model/State/InternalPlaybackState.hpp"
#include "Playback/Model/State/Transitions/PlaybackTransition.hpp"
#include "Playback/Model/State/Transitions/PlaybackTransitionOutcome.hpp"
#include "Playback/Model/UserFacingPlaybackState.hpp"

#include <cstdint>
#include <optional>

namespace orvan {

// The owner of the playback state, as seen by a component that runs
// transitions of its own (frame stepping). Users hold it as a non-owning
// pointer that the owner's shutdown clears. Main thread only.
//
// The owner takes a transition only while it is paused on exactly the given
// anchor and only toward a paused anchor (InternalPlaybackState::
// acceptsTransition); the state then reads transitioning until the transition
// is finished with the same identity. A finish with another identity is
// ignored. A cancelled transition returns the pause to the starting anchor; a
// failed one seeks back to it exactly.
class PlaybackStateOwning {
public:
    virtual ~PlaybackStateOwning() = default;

    virtual UserFacingPlaybackState userFacingPlaybackState() const = 0;
    virtual InternalPlaybackState internalPlaybackState() const = 0;
    // The speed chosen for ordinary playback.
    virtual double preferredPlaybackSpeed() const = 0;
    virtual double mediaDuration() const = 0; // seconds
    virtual bool mediaIsAtEnd() const = 0;
    // The time of the media's first frame once a step has found nothing
    // before it; none while unknown.
    virtual std::optional<double> mediaFirstFramePosition() const { return std::nullopt; }

    // True when the transition was accepted.
    virtual bool beginTransition(const PlaybackTransition& transition, const StablePlaybackAnchor& from) = 0;
    virtual void finishTransition(std::uint64_t identity, PlaybackTransitionOutcome outcome) = 0;
};

} // namespace orvan
