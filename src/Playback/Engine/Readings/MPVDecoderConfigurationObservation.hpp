#pragma once

#include "Playback/Engine/Decoder/MPVDecoderTicket.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace orvan {

class MPVDecoderExecutionDomain;

// The decoder configuration ("hwdec") as read within one unchanged decoder
// revision. Valid only while that revision is current.
struct MPVDecoderConfigurationObservation {
    std::string value;
    std::shared_ptr<MPVDecoderExecutionDomain> execution;
    std::uint64_t revision = 0;

    // Same text, the identical domain and the same revision.
    bool operator==(const MPVDecoderConfigurationObservation&) const = default;

    bool isCurrent() const;
    // The ticket of (execution, revision) while the revision is current and
    // the domain holds no unresolved predecessor.
    std::optional<MPVDecoderTicket> settledLoadTicket() const;
};

} // namespace orvan
