#pragma once

#include "Playback/Engine/Decoder/MPVDecoderFrameEvidence.hpp"
#include "Playback/MainView/Provenance/AppDrivenMovementPublicationProvenance.hpp"
#include "Playback/MainView/Provenance/CausalFrameCapture.hpp"
#include "Playback/MainView/Provenance/FramePublicationUpdate.hpp"
#include "Playback/MainView/Provenance/PositionPublicationProvenance.hpp"
#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Playback/Model/Identities/TransportOperationToken.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace orvan {

class PlaybackPauseExecutor;
class PlaybackComponents;
class EngineDrivenMovement;
class FramePublicationHost;
class MPVEngineSession;
class MPVMediaLoadSequence;
class MPVNeighbouringFrameProvider;
class MPVRenderView;
class PlaybackCoreReading;
class StablePauseTransition;

// Every frame the main view publishes or draws handed, in a fixed order, to
// the components that wait for frame evidence; the callbacks on the view that
// bring them here; and the first new frame after an activation, which takes
// the media replacement's place on screen.
//
// Main thread only. The view's callbacks hold the host weakly, and the host
// owns the router.
class FramePublicationRouter final {
public:
    struct Collaborators {
        // The owner, alive when the router is made; held weakly by the
        // callbacks it installs on the view.
        std::weak_ptr<FramePublicationHost> host;
        // The components made on first use; they outlive the owner.
        PlaybackComponents& components;
        MPVRenderView& renderView;
        MPVEngineSession& engine;
        const PlaybackCoreReading& core;
        MPVMediaLoadSequence& mediaLoadSequence;
        std::shared_ptr<StablePauseTransition> stablePause;
        std::shared_ptr<EngineDrivenMovement> engineDrivenMovement;
        std::shared_ptr<MPVNeighbouringFrameProvider> neighbouringFrames;
        // The frame navigation's settlement waits for a draw; outlives the
        // router.
        PlaybackPauseExecutor& pause;
    };

    static void recordLoadFrameAccepted(double position, std::uint64_t serial, const MediaSessionID& id);

    explicit FramePublicationRouter(Collaborators collaborators);
    FramePublicationRouter(const FramePublicationRouter&) = delete;
    FramePublicationRouter& operator=(const FramePublicationRouter&) = delete;

    void installRenderViewCallbacks();
    // Only the callbacks that are still this owner's.
    void releaseRenderViewCallbacks();

    // The first new frame after an activation with a completion; baseline
    // is the last serial before it.
    void awaitFirstActivatedFrame(std::uint64_t baseline, std::function<void()> complete);
    void forgetFirstActivatedFrame() { firstActivatedFrame_.reset(); }
    bool awaitsFirstActivatedFrame() const { return firstActivatedFrame_.has_value(); }
    // The media load's accepted picture completes the activation instead.
    void completeFirstActivatedFrameWithLoadFrame();

    void mainFrameDrawn(std::uint64_t serial);

private:
    struct FirstActivatedFrame {
        std::uint64_t baseline = 0;
        std::function<void()> complete;
    };

    void framePublished(std::uint64_t serial, std::optional<TransportOperationToken> movementToken);
    bool completeFirstActivatedFrame(std::uint64_t serial, std::optional<FramePublicationUpdate> update);
    void traceFramePublication(std::uint64_t serial, std::optional<double> sampledPosition);
    void captureRejected(const CausalFrameCapture& capture);
    void positionPublicationReceived(std::uint64_t serial, const PositionPublicationProvenance& provenance,
        const MPVDecoderFrameEvidence& evidence);
    void positionFramePublished(std::uint64_t serial, const PositionPublicationProvenance& provenance,
        const MPVDecoderFrameEvidence& evidence);
    void appDrivenMovementFramePublished(std::uint64_t serial, const AppDrivenMovementPublicationProvenance& provenance,
        const MPVDecoderFrameEvidence& evidence);

    // The callbacks' hold: the host's lifetime, this router's address.
    std::weak_ptr<FramePublicationRouter> callbackHold_;
    // Valid while the host lives: the host owns the router.
    FramePublicationHost& host_;
    PlaybackComponents& components_;
    PlaybackPauseExecutor& pause_;
    MPVRenderView& renderView_;
    MPVEngineSession& engine_;
    const PlaybackCoreReading& core_;
    MPVMediaLoadSequence& mediaLoadSequence_;
    std::shared_ptr<StablePauseTransition> stablePause_;
    std::shared_ptr<EngineDrivenMovement> engineDrivenMovement_;
    std::shared_ptr<MPVNeighbouringFrameProvider> neighbouringFrames_;

    std::optional<FirstActivatedFrame> firstActivatedFrame_;
    // Whether the main view may still carry callbacks of this owner.
    bool renderViewCallbacksInstalled_ = false;
};

} // namespace orvan
