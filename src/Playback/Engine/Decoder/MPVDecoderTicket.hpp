#pragma once

#include "Platform/Uuid.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace orvan {

class MPVDecoderExecutionDomain;

// A decoder revision of one domain. Whatever carries a ticket (frame
// evidence, step receipts, readings, captures) is trusted only while the
// ticket is current: while no boundary has been recorded on its domain since
// the ticket was issued.
class MPVDecoderTicket final {
public:
    MPVDecoderTicket(std::shared_ptr<MPVDecoderExecutionDomain> domain, std::uint64_t revision);

    const std::shared_ptr<MPVDecoderExecutionDomain>& domain() const { return domain_; }
    std::uint64_t revision() const { return revision_; }
    std::uint64_t boundaryRevision() const { return revision_; }
    const Uuid& coreIdentity() const;

    // Under the domain's lock.
    bool isCurrent() const;
    // Runs the body under the domain's lock while the ticket is current; see
    // MPVDecoderExecutionDomain::withCurrent.
    template <class Body>
    auto withCurrent(Body&& body) const;
    // True only for the identical domain object.
    bool belongs(const MPVDecoderExecutionDomain* domain) const { return domain && domain == domain_.get(); }

    bool operator==(const MPVDecoderTicket& other) const
    {
        return domain_ == other.domain_ && revision_ == other.revision_;
    }

private:
    std::shared_ptr<MPVDecoderExecutionDomain> domain_;
    std::uint64_t revision_ = 0;
};

} // namespace orvan
