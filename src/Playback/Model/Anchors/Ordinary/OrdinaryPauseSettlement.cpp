/*
 * Compares each poll with a stored candidate and reports a result when position and publication
 * serial both agree. A begin or cancel clears the candidate and advances the generation, which is
 * how earlier results become stale.
 */
#include "Playback/Model/Anchors/Ordinary/OrdinaryPauseSettlement.hpp"

#include "Playback/Model/Positioning/EnginePositionStabilityPolicy.hpp"

#include <cmath>

namespace orvan {

std::uint64_t OrdinaryPauseSettlement::begin()
{
    ++generation_; // unsigned: wraps at the top
    activeGeneration_ = generation_;
    candidate_.reset();
    return generation_;
}

std::optional<OrdinaryPauseSettlement::Result> OrdinaryPauseSettlement::observe(
    bool engineIsPaused, std::optional<double> enginePosition, std::uint64_t latestPublicationSerial,
    const std::optional<MPVDecoderConfigurationObservation>& decoderConfiguration)
{
    if (!engineIsPaused || !enginePosition || !std::isfinite(*enginePosition)) {
        candidate_.reset();
        return std::nullopt;
    }
    const double position = *enginePosition;
    // Agreement leaves the candidate in place, so later polls are measured against the first
    // sample and slow drift cannot add up unnoticed.
    if (candidate_ && candidate_->publicationSerial == latestPublicationSerial
        && EnginePositionStabilityPolicy::indicatesNoMovement(candidate_->position, position)) {
        return Result { generation_, position, latestPublicationSerial, decoderConfiguration };
    }
    // A moved position or a new serial restarts the comparison: serials 4, 5, 5 at one position
    // settle on the third poll.
    candidate_ = Candidate { position, latestPublicationSerial };
    return std::nullopt;
}

void OrdinaryPauseSettlement::cancel()
{
    ++generation_;
    activeGeneration_.reset();
    candidate_.reset();
}

void OrdinaryPauseSettlement::complete(std::uint64_t generation)
{
    if (activeGeneration_ && *activeGeneration_ == generation) {
        activeGeneration_.reset();
        candidate_.reset();
    }
}

} // namespace orvan
