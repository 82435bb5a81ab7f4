#pragma once

#include "Playback/Engine/Commands/Playback/MPVPlaybackCommanding.hpp"
#include "Playback/Model/Identities/TransportOperationToken.hpp"
#include "Playback/Model/State/EngineDriven/EngineDrivenMovementConfirmation.hpp"

#include <optional>
#include <string>

namespace orvan {

class EngineDrivenMovement;
class MainViewPresentation;

// What the engine-driven startup needs of the playback that owns it.
class EngineDrivenStartupHost {
public:
    virtual ~EngineDrivenStartupHost() = default;

    // A new transport token; the transport session announces its change.
    virtual TransportOperationToken engineStartupTakeToken() = 0;
    virtual EngineDrivenMovement& engineStartupMovement() = 0;
    // True while the playback is engine-driven.
    virtual bool engineStartupHasStableTransport() const = 0;
    // The engine's hardware decoding mode, read now.
    virtual std::optional<std::string> engineStartupDecoderConfiguration() const = 0;
    // A video is loaded, the main view renders with this engine and has drawn a frame.
    virtual bool engineStartupCanHoldCurrentFrame() const = 0;
    // The main video view; none once it is gone.
    virtual MainViewPresentation* engineStartupRenderView() = 0;
    // The movement command worker.
    virtual MPVPlaybackCommanding& engineStartupCommands() = 0;
    // Hands over the stable pause's continuation lease when it names the
    // current media session and pipeline, this configuration, forward play
    // and a positive rate.
    virtual bool engineStartupConsumeContinuation(double rate, const std::optional<std::string>& decoderConfiguration)
        = 0;
    // Drops the movement's pipeline and the pause's continuation lease.
    virtual void engineStartupInvalidatePipeline() = 0;
    virtual void engineStartupSetDirectionForward() = 0;
    virtual void engineStartupSetSpeed(double rate) = 0;
    virtual void engineStartupSetPaused(bool paused) = 0;
    // The handoff of the token moves through its phases.
    virtual void engineStartupPreparationBegan(const TransportOperationToken& token) = 0;
    virtual void engineStartupPreparationFailed(const TransportOperationToken& token) = 0;
    virtual void engineStartupAwaitingEvidence(const TransportOperationToken& token) = 0;
    // The engine-driven rate the transport heads for now, if any.
    virtual std::optional<double> engineStartupLatestTransportRate() const = 0;
    virtual void engineStartupConfirmed(const EngineDrivenMovementConfirmation& confirmation) = 0;
};

} // namespace orvan
