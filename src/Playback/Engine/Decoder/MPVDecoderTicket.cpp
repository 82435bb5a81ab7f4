/*
 * Ties a revision number to its domain and asks that domain whether the number is still the
 * latest.
 */
#include "Playback/Engine/Decoder/MPVDecoderTicket.hpp"

#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"

namespace orvan {

MPVDecoderTicket::MPVDecoderTicket(std::shared_ptr<MPVDecoderExecutionDomain> domain, std::uint64_t revision)
    : domain_(std::move(domain))
    , revision_(revision)
{
}

const Uuid& MPVDecoderTicket::coreIdentity() const
{
    return domain_->identity();
}

bool MPVDecoderTicket::isCurrent() const
{
    // A moved-from ticket has no domain and counts as stale.
    return domain_ && domain_->isCurrent(*this);
}

} // namespace orvan
