#pragma once

#include "Platform/Threads/Cancellation.hpp"
#include "Platform/Threads/Continuation.hpp"
#include "Playback/Model/Identities/PauseOperationIdentity.hpp"
#include "Playback/Model/Identities/PositionOperationToken.hpp"
#include "Playback/Model/StablePlaybackAnchorSettlementReason.hpp"
#include "Playback/Model/UserFacingPlaybackState.hpp"
#include "Playback/Transport/PlaybackTransportAnchor.hpp"
#include "Playback/Transport/PlaybackTransportMode.hpp"
#include "Playback/Transport/StablePause/StablePauseTransition.hpp"
#include "Playback/Transport/StablePause/StablePauseTransitionHost.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace orvan {

class PlaybackPositionProjector;
class PlaybackTransportExecutor;
class PlaybackComponents;
class PlaybackTeardown;
class EngineDrivenMovement;
class FrameStepping;
class MainViewPresentation;
class MPVEngineSession;
class MPVMediaLoadCoordinator;
class MPVNeighbouringFrameProvider;
class MPVRenderView;
class PlaybackCore;
class PlaybackPauseHost;
class Scheduler;
class Tracking;

// Pause and play, and the stable pause's host. What the user sees changes at
// once, while what the engine is asked to do is left to frame stepping, a
// recovery reload or the position operation that owns the engine, or becomes
// a transport request from an anchor at the position the user sees. As the
// stable pause's host it does what the pause asks of the playback, opens
// every anchor settlement, publishes every anchor established (checked
// against the frame actually drawn) and answers the waits for one.
//
// Main thread only. The stable pause and the hooks it installs hold it
// weakly, for as long as its host lives; the host owns it.
class PlaybackPauseExecutor final : public StablePauseTransitionHost {
public:
    struct Collaborators {
        // The owner, alive when the executor is made.
        std::weak_ptr<PlaybackPauseHost> host;
        // The components made on first use; they outlive the owner.
        PlaybackComponents& components;
        // The teardowns that span the playback; they outlive the owner.
        PlaybackTeardown& teardown;
        PlaybackCore& core;
        MPVEngineSession& engine;
        Scheduler& scheduler;
        MPVMediaLoadCoordinator& mediaLoad;
        MPVRenderView& renderView;
        Tracking& tracking;
        std::shared_ptr<MainViewPresentation> presentation;
        std::shared_ptr<StablePauseTransition> stablePause;
        std::shared_ptr<EngineDrivenMovement> engineDrivenMovement;
        std::shared_ptr<FrameStepping> frameStepping;
        std::shared_ptr<MPVNeighbouringFrameProvider> neighbouringFrames;
        // Where the playback stands, and the tracking a pause or a play
        // leaves; both outlive the executor.
        PlaybackPositionProjector& projector;
        PlaybackTransportExecutor& transport;
    };

    // Wires the stable pause, frame stepping and the neighbouring frames to
    // this executor.
    explicit PlaybackPauseExecutor(Collaborators collaborators);
    PlaybackPauseExecutor(const PlaybackPauseExecutor&) = delete;
    PlaybackPauseExecutor& operator=(const PlaybackPauseExecutor&) = delete;

    // Pause and play requests.
    // The user's pause or play: what the user sees changes at once.
    void setPaused(bool paused);
    // What the engine is asked to do; what the user sees stays as it is.
    void setPausedInternally(bool paused);
    void selectUserFacingPlaybackState(UserFacingPlaybackState state);
    void setScrubbing(bool scrubbing);
    bool hasPendingFrameSteps() const;

    // The transport.
    // Where a new transport mode starts: the position the user sees, the
    // frame drawn for it, and whether the engine already plays on from there.
    PlaybackTransportAnchor currentTransportAnchor();
    // The anchor actually used, raised where forward movement must not
    // start behind what was shown.
    PlaybackTransportAnchor applyTransportRequest(const PlaybackTransportMode& mode, bool applicationAllowsAudio,
        std::optional<PlaybackTransportAnchor> anchor);

    // Frame navigation: a single-frame step's anchor settles once its frame
    // is on screen.
    void attemptFrameNavigationAnchorSettlement();
    // The settled frame of a step still to be drawn is forgotten.
    void dropFrameNavigationPublication() { frameNavigationPublication_.reset(); }

    // Pause corrections, run by the position operations.
    // Whether the stable pause still waits for this correction: the pause it
    // belongs to is being settled, and its handoff still heads for a pause.
    bool pauseCorrectionIsCurrent(const PauseOperationIdentity& identity) const;
    void pauseCorrectionSettled(const PauseOperationIdentity& identity, const PositionOperationToken& child,
        double position, std::optional<std::uint64_t> publicationSerial);

    // Every settlement the playback opens goes through here, so each is
    // traced with where the playback stands.
    StablePauseTransition::Pending beginStableAnchorSettlement(StablePlaybackAnchorSettlementReason reason,
        std::optional<double> proposedPosition);
    // Answers on a later turn of the main loop, never inside the call: true
    // once paused on an anchor (near the target, when there is one).
    void waitForStableAnchor(std::optional<double> target, Continuation<bool> completion,
        const CancellationToken& cancellation);

private:
    using Reason = StablePlaybackAnchorSettlementReason;
    struct StablePublication {
        double position = 0;
        std::uint64_t serial = 0;
    };

    // The stable pause's host.
    double authoritativePosition() override;
    void beginCorrection(const PauseOperationIdentity& identity, double target,
        const std::optional<MPVDecoderFrameEvidence>& preparedEvidence) override;
    void cancelCorrection(const PauseOperationIdentity& identity) override;
    void commitAuthoritativePosition(double position, std::optional<std::uint64_t> lineageID) override;
    bool completeTransportHandoff(const TransportOperationToken& token) override;
    void beginTransportAnchorSettlement(Reason reason, double position) override;
    void revokeAppDrivenMovement() override;
    void cancelHardwareRestoration() override;
    void publishAnchor(const StablePlaybackAnchor& anchor, Reason reason, std::optional<std::uint64_t> lineageID,
        const std::optional<TransportOperationToken>& pauseToken) override;
    void didEstablishAnchor(const StablePlaybackAnchor& anchor, Reason reason) override;
    void sendPendingPositionWork() override;

    void wireStablePause();
    void wireHooks();
    // Records whether a paused anchor is the frame actually on screen.
    void assertStablePausedAnchorIfApplicable(const StablePlaybackAnchor& anchor);

    bool leftToFrameStepping(bool paused) const;
    bool pausesAtEndInsteadOfPlaying(double position);
    bool nothingFollows(double position) const;
    void traceRequest(bool paused);
    void authoritativePositionSettled(double position, std::optional<std::uint64_t> serial);

    // The callbacks' hold: the host's lifetime, this executor's address.
    std::weak_ptr<PlaybackPauseExecutor> callbackHold_;
    // Valid while the host lives: the host owns the executor.
    PlaybackPauseHost& host_;
    PlaybackComponents& components_;
    PlaybackTeardown& teardown_;
    PlaybackPositionProjector& projector_;
    PlaybackTransportExecutor& transport_;
    PlaybackCore& core_;
    MPVEngineSession& engine_;
    Scheduler& scheduler_;
    MPVMediaLoadCoordinator& mediaLoad_;
    MPVRenderView& renderView_;
    Tracking& tracking_;
    std::shared_ptr<MainViewPresentation> presentation_;
    std::shared_ptr<StablePauseTransition> stablePause_;
    std::shared_ptr<EngineDrivenMovement> engineDrivenMovement_;
    std::shared_ptr<FrameStepping> frameStepping_;
    std::shared_ptr<MPVNeighbouringFrameProvider> neighbouringFrames_;

    // The neighbouring frame provider's settled frame, until it is drawn.
    std::optional<StablePublication> frameNavigationPublication_;
};

} // namespace orvan
