#pragma once

#include "Playback/Engine/MPVDecoderConfigurationObservation.hpp"
#include "Playback/Engine/MPVDecoderFrameEvidence.hpp"
#include "Playback/Model/EngineDrivenConfirmedProgress.hpp"
#include "Playback/Model/EngineDrivenContinuationLease.hpp"
#include "Playback/Model/EngineDrivenMovementConfirmation.hpp"
#include "Playback/Model/EngineDrivenMovementStartup.hpp"
#include "Playback/Model/MediaSessionID.hpp"
#include "Playback/Model/PlaybackDirection.hpp"
#include "Playback/Model/PreservedEngineDrivenPipeline.hpp"
#include "Playback/Movement/EngineDrivenPresentationClock.hpp"

#include <cstdint>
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

    // The start-up record; cancelling forgets the pending start and its
    // confirmation.
    EngineDrivenMovementStartup& startup() { return startup_; }
    const EngineDrivenMovementStartup& startup() const { return startup_; }
    void cancelStartup() { startup_.cancel(); }

    // Confirmation and progress.
    const std::optional<EngineDrivenMovementConfirmation>& confirmation() const { return confirmation_; }
    void setConfirmation(std::optional<EngineDrivenMovementConfirmation> confirmation)
    {
        confirmation_ = std::move(confirmation);
    }
    const std::optional<EngineDrivenConfirmedProgress>& confirmedProgress() const { return confirmedProgress_; }
    void updateConfirmedRate(double rate);
    // Moves confirmed progress on to a position beyond it in its direction.
    void observeRunningPosition(double position);
    // The pause settled here on that pipeline: the confirmed progress takes
    // both, keeping its generation, direction and rate.
    void recordSettledPosition(double position, std::optional<std::uint64_t> lineageID);
    void resetMovementEvidence();

    EngineDrivenPresentationClock& presentationClock() { return presentationClock_; }
    const EngineDrivenPresentationClock& presentationClock() const { return presentationClock_; }

    const std::optional<std::uint64_t>& pipelineLineageID() const { return pipelineLineageID_; }
    const std::optional<std::string>& decoderConfiguration() const { return decoderConfiguration_; }
    const std::optional<PreservedEngineDrivenPipeline>& preservedPipeline() const { return preservedPipeline_; }

private:
    void takeNextLineage(std::optional<std::string> decoderConfiguration);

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
