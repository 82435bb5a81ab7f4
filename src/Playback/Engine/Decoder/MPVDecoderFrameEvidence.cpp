/*
 * Reads a command's target out of decoder evidence and builds the evidence for a paused load from
 * one engine reading, refusing when a needed value is missing.
 */
#include "Playback/Engine/Decoder/MPVDecoderFrameEvidence.hpp"

#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/Engine/Readings/MPVPlaybackObservation.hpp"

#include <cmath>
#include <limits>

namespace orvan {

double MPVDecoderFrameEvidence::target() const
{
    if (const auto* seek = std::get_if<Seek>(&command))
        return seek->target;
    // NaN compares unequal to every position, so a missing one cannot pass for a match.
    return settledEnginePosition.value_or(std::numeric_limits<double>::quiet_NaN());
}

bool MPVDecoderFrameEvidence::accurate() const
{
    const auto* seek = std::get_if<Seek>(&command);
    return seek && seek->accurate;
}

std::optional<MPVDecoderFrameEvidence> MPVDecoderFrameEvidence::settledLoad(const MPVPlaybackObservation& observation)
{
    // Compared with a filled optional, so an unreadable flag refuses just as a wrong one does.
    if (observation.flagValue("pause") != std::optional<bool>(true))
        return std::nullopt;
    if (observation.flagValue("seeking") != std::optional<bool>(false))
        return std::nullopt;
    const auto position = observation.doubleValue("time-pos");
    if (!position || !std::isfinite(*position))
        return std::nullopt;
    const auto& configuration = observation.decoderConfiguration;
    if (!configuration || !configuration->execution)
        return std::nullopt;
    // Asked for last, since a complete reading still proves nothing if its revision has passed.
    auto ticket = configuration->settledLoadTicket();
    if (!ticket)
        return std::nullopt;
    return MPVDecoderFrameEvidence {
        .ticket = std::move(*ticket),
        .commandID = 0,
        .command = MediaLoad { configuration->value, observation.doubleValue("speed") },
        .paused = true,
        .settledEnginePosition = *position,
    };
}

} // namespace orvan
