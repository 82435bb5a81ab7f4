#pragma once

#include "Playback/Model/Identities/TransportOperationToken.hpp"
#include "Playback/Model/State/EngineDriven/EngineDrivenMovementConfirmation.hpp"

#include <optional>
#include <string>

namespace orvan {

// What the engine-driven startup needs of the playback that owns it, beyond
// the collaborators it is made with.
class EngineDrivenStartupHost {
public:
    virtual ~EngineDrivenStartupHost() = default;

    // A new transport token; the transport session announces its change.
    virtual TransportOperationToken engineStartupTakeToken() = 0;
    // True while the playback is engine-driven.
    virtual bool engineStartupHasStableTransport() const = 0;
    // The engine's hardware decoding mode, read now.
    virtual std::optional<std::string> engineStartupDecoderConfiguration() const = 0;
    // A video is loaded, the main view renders with this engine and has drawn a frame.
    virtual bool engineStartupCanHoldCurrentFrame() const = 0;
    // Hands over the stable pause's continuation lease when it names the
    // current media session and pipeline, this configuration, forward play
    // and a positive rate.
    virtual bool engineStartupConsumeContinuation(double rate, const std::optional<std::string>& decoderConfiguration)
        = 0;
    // Drops the movement's pipeline and the pause's continuation lease.
    virtual void engineStartupInvalidatePipeline() = 0;
    // The handoff of the token moves through its phases.
    virtual void engineStartupPreparationBegan(const TransportOperationToken& token) = 0;
    virtual void engineStartupPreparationFailed(const TransportOperationToken& token) = 0;
    virtual void engineStartupAwaitingEvidence(const TransportOperationToken& token) = 0;
    // The engine-driven rate the transport heads for now, if any.
    virtual std::optional<double> engineStartupLatestTransportRate() const = 0;
    virtual void engineStartupConfirmed(const EngineDrivenMovementConfirmation& confirmation) = 0;
};

} // namespace orvan
