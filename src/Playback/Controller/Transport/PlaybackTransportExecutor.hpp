#pragma once

#include "Playback/Controller/Transport/PlaybackTransportExecutorHost.hpp"
#include "Playback/Model/Positioning/PlaybackPositionAuthority.hpp"
#include "Playback/Model/StablePlaybackAnchor.hpp"
#include "Playback/Model/State/Movement/PlaybackMovementRegime.hpp"
#include "Playback/Model/State/Transitions/PlaybackTransition.hpp"
#include "Playback/Model/State/Transitions/PlaybackTransitionOutcome.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenStartupSnapshot.hpp"
#include "Playback/Movement/EngineDriven/Startup/EngineDrivenStartupHost.hpp"
#include "Playback/Transport/PlaybackTransportSessionHost.hpp"
#include "Playback/Transport/Session/PlaybackTransitionLifecycle.hpp"
#include "Playback/Transport/Session/PlaybackTransitionOwnership.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace orvan {

class PlaybackPositionProjector;
class PlaybackComponents;
class PlaybackTeardown;
class Clock;
class EngineDrivenMovement;
class EngineDrivenStartup;
class EngineDrivenStartupEngine;
class FrameStepping;
class MainViewPresentation;
class MPVEngineSession;
class MPVMediaLoadSequence;
class MPVNeighbouringFrameProvider;
class MPVRenderView;
class PlaybackCore;
class StablePauseTransition;
class Tracking;

// Carries out what the transport session decides and what the engine-driven
// start-up needs: which components are stopped, cleared, cancelled or
// started for each change of the transport, and which engine properties are
// written for it; the transitions a feature opens from a stable pause, and
// the watchdog that judges how long the transition in force has taken; the
// preferred speed and tracking at a signed rate. It owns the engine-driven
// start-up it serves as host.
//
// Main thread only. Made with the playback's components; what only the
// playback as a whole can do it asks of its host.
class PlaybackTransportExecutor final : public std::enable_shared_from_this<PlaybackTransportExecutor>,
                                        public PlaybackTransportSessionHost,
                                        public EngineDrivenStartupHost {
public:
    struct Collaborators {
        // The playback this executor serves; it owns the executor.
        std::weak_ptr<PlaybackTransportExecutorHost> host;
        // The components made on first use; they outlive the owner.
        PlaybackComponents& components;
        // The teardowns that span the playback; they outlive the owner.
        PlaybackTeardown& teardown;
        std::shared_ptr<PlaybackCore> core;
        MPVEngineSession& engine;
        MPVRenderView& renderView;
        std::shared_ptr<MainViewPresentation> presentation;
        std::shared_ptr<StablePauseTransition> stablePause;
        std::shared_ptr<FrameStepping> frameStepping;
        std::shared_ptr<EngineDrivenMovement> engineDrivenMovement;
        std::shared_ptr<MPVNeighbouringFrameProvider> neighbouringFrameProvider;
        MPVMediaLoadSequence& mediaLoad;
        // The transition watchdog's; must outlive the executor.
        const Clock& clock;
        // The rate tracking runs at, which the whole playback reads; must
        // outlive the executor.
        Tracking& tracking;
        // Where the playback stands and which transition is in force;
        // outlives the executor.
        PlaybackPositionProjector& projector;
    };

    explicit PlaybackTransportExecutor(Collaborators collaborators);
    ~PlaybackTransportExecutor() override;
    PlaybackTransportExecutor(const PlaybackTransportExecutor&) = delete;
    PlaybackTransportExecutor& operator=(const PlaybackTransportExecutor&) = delete;

    // The engine-driven start-up, made on first use.
    EngineDrivenStartup& engineStartup();

    // A settlement or start-up that stalled: the anchor is settled again, or
    // the transport brought back to the latest mode it was asked for.
    void recoverStableAnchorOrLatestTransport();

    // Transitions a feature opens from a stable pause: taken only while the
    // playback is paused on exactly that anchor, toward a paused anchor.
    bool beginTransition(const PlaybackTransition& transition, const StablePlaybackAnchor& from);
    void finishTransition(std::uint64_t identity, PlaybackTransitionOutcome outcome);
    // A frame step's transition, while the stable pause waits for its anchor.
    std::optional<PlaybackTransitionOwnership> featureTransitionOwnership();
    // The transition in force, as the playback's owners report it.
    std::optional<PlaybackTransitionOwnership> currentTransitionOwnership();
    // The transition in force, while a load is under way.
    std::optional<PlaybackTransitionOwnership> mediaTransitionOwnership();
    // Every refresh feeds the watchdog the transition in force and lets it
    // judge how long that has taken.
    void auditTransitionLifecycle();
    // Feeds the watchdog without judging, so a phase change between two
    // refreshes is still recorded; answers the media's transition in force.
    std::optional<PlaybackTransitionOwnership> observeMediaTransition();
    const PlaybackTransitionLifecycle& transitionLifecycle() const { return transitionLifecycle_; }

    // Speed and tracking.
    // The preferred speed of ordinary playback; a speed that is not a
    // positive number is refused, one outside the engine's range clamped.
    void setSpeed(double rate);
    // Tracking at a signed rate; 0 leaves tracking into a pause.
    void setTrackingRate(double rate);
    void rebaseTracking(double position);
    // The position is not used: tracking ends where the transport stands.
    PlaybackPositionAuthority endTracking(double position, bool resumePlayback);
    void stopTracking(bool paused);
    std::optional<PlaybackMovementRegime> movementRegime() const;
    // Tracking ends at the anchor, into ordinary playback or a pause.
    PlaybackPositionAuthority finishTracking(bool resumePlayback, const PlaybackTransportAnchor& anchor);
    // A prepared position that tracking at rate 0 reaches: a pause there.
    void pauseAtPreparedPosition(double position);
    // The rate the transport runs or heads for; 0 for a pause.
    double requestedTransportRate();

    // Transport-session host.
    void transportSynchronize(const PlaybackTransportMode& mode) override;
    void transportUpdateEngineRate(double rate) override;
    void transportUpdateAppRate(double rate) override;
    void transportUpdatePendingDestination(const PlaybackHandoff& handoff) override;
    void transportBeginPausedDestination(const PlaybackHandoff& handoff) override;
    void transportBeginEngineDestination(const PlaybackHandoff& handoff) override;
    void transportBeginAppDestination(const PlaybackHandoff& handoff, bool allowsAudio) override;
    void transportCancelEffects(const TransportOperationToken& token) override;
    void transportReconcileRecoveredMode(const PlaybackTransportMode& mode,
        const PlaybackTransportAnchor& anchor) override;
    bool transportAppDestinationIsActive() const override;

    // Engine-startup host.
    TransportOperationToken engineStartupTakeToken() override;
    bool engineStartupHasStableTransport() const override;
    std::optional<std::string> engineStartupDecoderConfiguration() const override;
    bool engineStartupCanHoldCurrentFrame() const override;
    bool engineStartupConsumeContinuation(double rate,
        const std::optional<std::string>& decoderConfiguration) override;
    void engineStartupInvalidatePipeline() override;
    void engineStartupPreparationBegan(const TransportOperationToken& token) override;
    void engineStartupPreparationFailed(const TransportOperationToken& token) override;
    void engineStartupAwaitingEvidence(const TransportOperationToken& token) override;
    std::optional<double> engineStartupLatestTransportRate() const override;
    void engineStartupConfirmed(const EngineDrivenMovementConfirmation& confirmation) override;

private:
    void updateAppDrivenMovementParameters(double rate);
    EngineDrivenStartupSnapshot engineStartupSnapshot();
    bool startsAtLoadedBeginning(const PlaybackHandoff& handoff) const;
    void recordTransportRateChange(double rate);
    void rebaseApplicationPosition(double position);
    bool trackingUsesDirectPlayback();

    std::weak_ptr<PlaybackTransportExecutorHost> hostHold_;
    // Valid while the executor lives: its host owns it.
    PlaybackTransportExecutorHost& host_;
    PlaybackComponents& components_;
    PlaybackTeardown& teardown_;
    PlaybackPositionProjector& projector_;
    std::shared_ptr<PlaybackCore> core_;
    MPVEngineSession& engine_;
    MPVRenderView& renderView_;
    std::shared_ptr<MainViewPresentation> presentation_;
    std::shared_ptr<StablePauseTransition> stablePause_;
    std::shared_ptr<FrameStepping> frameStepping_;
    std::shared_ptr<EngineDrivenMovement> engineDrivenMovement_;
    std::shared_ptr<MPVNeighbouringFrameProvider> neighbouringFrameProvider_;
    MPVMediaLoadSequence& mediaLoad_;
    Tracking& tracking_;

    PlaybackTransitionLifecycle transitionLifecycle_;
    std::shared_ptr<EngineDrivenStartupEngine> engineStartupWrites_;
    std::shared_ptr<EngineDrivenStartup> engineStartup_;
};

} // namespace orvan
