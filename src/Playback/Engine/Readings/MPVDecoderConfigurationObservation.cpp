/*
 * Ties a decoder configuration to the domain revision it was read in: both answers hand that
 * stored revision to the domain, and without a domain there is neither currency nor ticket.
 */
#include "Playback/Engine/Readings/MPVDecoderConfigurationObservation.hpp"

#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"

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
