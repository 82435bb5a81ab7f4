#pragma once

#include "Playback/Engine/Decoder/MPVDecoderFrameEvidence.hpp"
#include "Playback/Engine/Readings/MPVDecoderConfigurationObservation.hpp"
#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Playback/Model/Identities/TransportOperationToken.hpp"
#include "Playback/Model/PlaybackDirection.hpp"
#include "Playback/Model/State/EngineDriven/EngineDrivenConfirmedProgress.hpp"
#include "Playback/Model/State/EngineDriven/EngineDrivenContinuationLease.hpp"
#include "Playback/Model/State/EngineDriven/EngineDrivenMovementConfirmation.hpp"
#include "Playback/Model/State/EngineDriven/EngineDrivenMovementStartup.hpp"
#include "Playback/Model/State/EngineDriven/EngineDrivenPipelineCompatibility.hpp"
#include "Playback/Model/State/EngineDriven/PreservedEngineDrivenPipeline.hpp"
#include "Playback/Model/State/InternalPlaybackState.hpp"
#include "Playback/Model/State/Transitions/PlaybackTransitionDestination.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenStartupSnapshot.hpp"
#include "Playback/Movement/EngineDriven/MPVOrdinaryPlaybackRestorer.hpp"
#include "Playback/Movement/EngineDrivenPresentationClock.hpp"
#include "Playback/Transport/PlaybackTransportState.hpp"
#include "Playback/Transport/Session/PlaybackTransitionOwnership.hpp"
#include "Playback/Transport/Transitions/PlaybackTransitionResources.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvan {

// Playback under the engine's own clock: which decoder pipeline runs (a
// lineage identity and the decoder configuration it began with), a paused
// pipeline kept so resuming can skip a seek, the start-up record and its
// confirmation, the progress confirmed since, and the presentation clock
// that draws the playhead. Whenever the pipeline may have been disturbed
// its lineage is dropped, so nothing that carries the old one is trusted
// again. Main thread only.
class EngineDrivenMovement final {
public:
    using Establishment = EngineDrivenMovementStartup::Establishment;

    // Without a command interface the movement makes its own worker on a
    // decoder domain of its own.
    explicit EngineDrivenMovement(std::shared_ptr<MPVPlaybackCommanding> commands = nullptr);

    MPVOrdinaryPlaybackRestorer& restorer() { return restorer_; }

    // Pipeline identity.
    void beginFreshPipeline(std::optional<std::string> decoderConfiguration);
    // Adopts the paused pipeline of a media load whose evidence is paused,
    // current and settled; false, and nothing changes, otherwise.
    bool preserveLoadedPipeline(const MPVDecoderFrameEvidence& evidence);
    // Keeps the paused pipeline for resumption when the pause settled on
    // the running lineage with its decoder configuration unchanged and
    // current; otherwise forgets any preserved pipeline.
    bool preservePausedPipeline(double authoritativePosition, std::optional<std::uint64_t> authoritativeLineageID,
        const std::optional<MPVDecoderConfigurationObservation>& configuration);
    // A paused engine position confirms the preserved anchor or marks the
    // pipeline divergent.
    void observePausedPosition(double position);
    void discardPreservedPipeline() { preservedPipeline_.reset(); }
    void invalidatePipeline();
    void reset();
    std::optional<EngineDrivenContinuationLease> continuationLease(const MediaSessionID& mediaSessionID,
        PlaybackDirection direction, double rate) const;
    // Where an engine-driven start would continue from: the pipeline that
    // already plays (also through a handoff between engine-driven rates, or
    // from a pause whose pipeline is being continued), a preserved paused
    // pipeline while the pause still holds its picture, or nothing reusable.
    EngineDrivenPipelineSource startupSource(const InternalPlaybackState& currentState,
        const PlaybackTransportState& transport, std::optional<std::uint64_t> authoritativeLineageID,
        bool pausePresentationIsHeld) const;
    EngineDrivenPipelineCompatibility pipelineCompatibility(const EngineDrivenStartupSnapshot& snapshot,
        double requestedRate) const;

    // The start-up record. Changes for a token reach only the start of that
    // token; cancelling and resetting forget the pending start and its
    // confirmation.
    const EngineDrivenMovementStartup& startup() const { return startup_; }
    TransportOperationToken beginStartup(const TransportOperationToken& token, PlaybackDirection direction,
        double rate, Establishment establishment);
    void establishStartup(const TransportOperationToken& token, double anchor,
        std::optional<std::uint64_t> publicationBaseline);
    void updateStartupRate(double rate, const TransportOperationToken& token);
    std::optional<EngineDrivenMovementConfirmation> observeStartupPublication(std::uint64_t serial,
        const TransportOperationToken& token, std::optional<double> position, double at);
    std::optional<EngineDrivenMovementConfirmation> observeStartupPosition(double position,
        const TransportOperationToken& token, bool requiresPublication, double at);
    void cancelStartup() { startup_.cancel(); }
    void resetStartup() { startup_.cancel(); }
    // The transition a pending start owns, for the transition watchdog; the
    // destination is asked for only when there is one.
    std::optional<PlaybackTransitionOwnership> startupTransitionOwnership(
        const std::function<PlaybackTransitionDestination()>& desiredDestination,
        std::function<std::optional<PlaybackTransitionResources>()> resources,
        std::function<void()> recoverLatestTransport) const;

    // Confirmation and progress.
    const std::optional<EngineDrivenMovementConfirmation>& confirmation() const { return confirmation_; }
    // Takes a confirmed start as the movement that runs now and starts the
    // playhead from it; a pipeline dropped meanwhile takes nothing.
    void acceptConfirmation(const EngineDrivenMovementConfirmation& confirmation, double rate,
        std::optional<double> observedRate, std::optional<double> framesPerSecond, double targetLag);
    const std::optional<EngineDrivenConfirmedProgress>& confirmedProgress() const { return confirmedProgress_; }
    void updateConfirmedRate(double rate);
    // Moves confirmed progress on to a position beyond it in its direction.
    void observeRunningPosition(double position);
    // The pause settled here on that pipeline: the confirmed progress takes
    // both, keeping its generation, direction and rate.
    void recordSettledPosition(double position, std::optional<std::uint64_t> lineageID);
    void resetMovementEvidence();

    // The playhead.
    const EngineDrivenPresentationClock& presentationClock() const { return presentationClock_; }
    void presented(double position) { presentationClock_.presented(position); }
    void observePresentation(double position, double rate, double at, bool rateIsConfirmed,
        std::optional<double> framesPerSecond, double targetLag, std::optional<double> deliveredAt)
    {
        presentationClock_.observe(position, rate, at, rateIsConfirmed, framesPerSecond, targetLag, deliveredAt);
    }
    void retargetPresentation(double rate, double at, double targetLag)
    {
        presentationClock_.retarget(rate, at, targetLag);
    }

    const std::optional<std::uint64_t>& pipelineLineageID() const { return pipelineLineageID_; }
    const std::optional<std::string>& decoderConfiguration() const { return decoderConfiguration_; }
    const std::optional<PreservedEngineDrivenPipeline>& preservedPipeline() const { return preservedPipeline_; }

private:
    void takeNextLineage(std::optional<std::string> decoderConfiguration);
    bool continuesThroughHandoff(const InternalPlaybackState& currentState, const PlaybackTransportState& transport,
        std::optional<std::uint64_t> authoritativeLineageID) const;

    MPVOrdinaryPlaybackRestorer restorer_;
    EngineDrivenMovementStartup startup_ {};
    std::optional<EngineDrivenMovementConfirmation> confirmation_ {};
    std::optional<EngineDrivenConfirmedProgress> confirmedProgress_ {};
    EngineDrivenPresentationClock presentationClock_ {};
    std::optional<std::uint64_t> pipelineLineageID_ {};
    std::optional<std::string> decoderConfiguration_ {};
    std::optional<PreservedEngineDrivenPipeline> preservedPipeline_ {};
    // Identities are never reused within one movement, also across
    // invalidations: the first pipeline is 1.
    std::uint64_t nextPipelineLineageID_ = 0;
};

} // namespace orvan
