/*
 * Checks a configuration reading against the decoder domain's present revision; without a domain
 * it is not current and yields no ticket.
 */
#include "Playback/Engine/MPVDecoderConfigurationObservation.hpp"

#include "Playback/Engine/MPVDecoderExecutionDomain.hpp"

namespace orvan {

bool MPVDecoderConfigurationObservation::isCurrent() const
{
    return execution && execution->observationRevision() == revision;
}

std::optional<MPVDecoderTicket> MPVDecoderConfigurationObservation::settledLoadTicket() const
{
    if (!execution)
        return std::nullopt;
    return execution->ticketForSettledLoad(revision);
}

} // namespace orvan
