#pragma once

#include "Playback/Model/Control/Interface/PlaybackPlayheadPresentation.hpp"
#include "Playback/Model/Identities/TransportOperationToken.hpp"
#include "Playback/Model/State/InternalPlaybackState.hpp"
#include "Playback/Model/State/Transitions/PlaybackTransitionDestination.hpp"
#include "Playback/Movement/PresentedPlayheadSample.hpp"
#include "Playback/Transport/Session/PlaybackPositionProjection.hpp"
#include "Playback/Transport/Session/PlaybackTransitionOwnership.hpp"
#include "Playback/Transport/Transitions/PlaybackTransitionResources.hpp"

#include <memory>
#include <optional>
#include <string_view>

namespace orvan {

class PlaybackComponents;
class EngineDrivenMovement;
class MPVEngineSession;
class MPVMediaLoadSequence;
class PlaybackCoreReading;
class PlaybackEventsControlling;
class PlaybackPositionProjectorHost;
class Scheduler;
class StablePauseTransition;

// Where the playback is and how the playhead moves: the internal state
// derived from the transport, the stable pause and the transition in force,
// the one authoritative position, and the description the controls draw the
// playhead from.
//
// Main thread only. The host owns the projector; the closures it hands the
// components hold the host weakly.
class PlaybackPositionProjector final {
public:
    struct Collaborators {
        // The owner, alive when the projector is made.
        std::weak_ptr<PlaybackPositionProjectorHost> host;
        // The components made on first use; they outlive the owner.
        PlaybackComponents& components;
        const PlaybackCoreReading& core;
        const MPVEngineSession& engine;
        const MPVMediaLoadSequence& mediaLoadSequence;
        Scheduler& scheduler;
        std::shared_ptr<StablePauseTransition> stablePause;
        std::shared_ptr<EngineDrivenMovement> engineDrivenMovement;
        // The playback's callbacks, read when each is due.
        const PlaybackEventsControlling& events;
    };

    explicit PlaybackPositionProjector(Collaborators collaborators);
    PlaybackPositionProjector(const PlaybackPositionProjector&) = delete;
    PlaybackPositionProjector& operator=(const PlaybackPositionProjector&) = delete;

    // The transition in force, else the stable mode of the transport; a
    // broken invariant reads as still settling, never a crash.
    InternalPlaybackState internalPlaybackState();
    std::optional<PlaybackTransitionOwnership> currentTransitionOwnership();
    // The engine's position counts only while the engine drives playback;
    // without one given, the last one read.
    PlaybackPositionProjection positionProjection(std::optional<double> enginePosition);

    // Always present.
    PlaybackPlayheadPresentation currentPlayheadPresentation();
    void playheadPresented(const PresentedPlayheadSample& sample);
    void refreshPlayheadPresentation();

    // A decoder-recovery reload has loaded video but not its first frame.
    bool positionRequiresRecoveryFrame() const;

private:
    InternalPlaybackState unsettled(std::string_view fault);
    PlaybackTransitionResources transitionResources() const;
    PlaybackTransitionDestination destinationForDesiredTransport();
    TransportOperationToken currentTransportToken();
    double transitionPosition();

    // The components' closures hold the host weakly.
    std::weak_ptr<PlaybackPositionProjectorHost> hostHold_;
    // Valid while the host lives: the host owns the projector.
    PlaybackPositionProjectorHost& host_;
    PlaybackComponents& components_;
    const PlaybackCoreReading& core_;
    const MPVEngineSession& engine_;
    const MPVMediaLoadSequence& mediaLoadSequence_;
    Scheduler& scheduler_;
    std::shared_ptr<StablePauseTransition> stablePause_;
    std::shared_ptr<EngineDrivenMovement> engineDrivenMovement_;
    const PlaybackEventsControlling& events_;
    bool reportedUnsettledState_ = false;
};

} // namespace orvan
