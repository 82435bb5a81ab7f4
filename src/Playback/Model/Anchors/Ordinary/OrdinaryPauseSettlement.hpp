#pragma once

#include "Playback/Engine/Readings/MPVDecoderConfigurationObservation.hpp"

#include <cstdint>
#include <optional>

namespace orvan {

// Decides when an ordinary pause has come to rest: two successive polls of
// a paused engine at the same position with no new frame publication in
// between. Each settlement runs under its own generation, so a result that
// arrives for a cancelled or superseded settlement is recognised by the
// caller.
class OrdinaryPauseSettlement {
public:
    struct Result {
        std::uint64_t generation = 0;
        double enginePosition = 0;
        std::uint64_t publicationSerial = 0;
        // As observed with the last sample.
        std::optional<MPVDecoderConfigurationObservation> decoderConfiguration {};

        bool operator==(const Result&) const = default;
    };

    // Starts a settlement and returns its generation.
    std::uint64_t begin();
    // One engine poll. The rule does not look at the active generation: the
    // caller feeds polls only while its own settlement is active and
    // finishes it with the result's generation. A further agreeing poll
    // yields the same result again.
    std::optional<Result> observe(bool engineIsPaused, std::optional<double> enginePosition,
        std::uint64_t latestPublicationSerial,
        const std::optional<MPVDecoderConfigurationObservation>& decoderConfiguration);
    // Abandons the settlement; results made after it carry a generation no
    // caller holds.
    void cancel();
    // Ends the settlement of that generation; a stale generation changes nothing.
    void complete(std::uint64_t generation);

    bool isPending() const { return activeGeneration_.has_value(); }
    std::uint64_t generation() const { return generation_; }
    const std::optional<std::uint64_t>& activeGeneration() const { return activeGeneration_; }

    bool operator==(const OrdinaryPauseSettlement&) const = default;

private:
    struct Candidate {
        double position;
        std::uint64_t publicationSerial;
        bool operator==(const Candidate&) const = default;
    };

    std::uint64_t generation_ = 0;
    std::optional<std::uint64_t> activeGeneration_ {};
    std::optional<Candidate> candidate_ {};
};

} // namespace orvan
