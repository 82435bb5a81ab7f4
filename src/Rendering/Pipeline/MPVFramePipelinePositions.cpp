// Positions and origins of recent publications.
#include "Rendering/Pipeline/MPVFramePipeline.hpp"

#include "Rendering/Publication/FrameSampledPositions.hpp"

namespace orvan {

// Without a serial there is nothing to look up, so the answer is nullopt and the state is not
// read.
std::optional<double> MPVFramePipeline::sampledPosition(std::optional<std::uint64_t> serial,
    const std::optional<MediaSessionID>& mediaSessionID) const
{
    if (!serial)
        return std::nullopt;
    return inspect([&](const FramePipelineState& state) {
        return FrameSampledPositions::lookup(state, *serial, mediaSessionID);
    });
}

void MPVFramePipeline::recordSampledPosition(std::optional<double> position, std::uint64_t serial)
{
    // An unknown position stores nothing, so whatever was recorded earlier stays as it was.
    if (!position)
        return;
    withState([&](FramePipelineState& state) { FrameSampledPositions::store(state, *position, serial); });
}

// Unlike recordSampledPosition, an empty position is handed on too, together with the origin; the
// result is what recordObserved answers.
bool MPVFramePipeline::recordObservedPosition(std::optional<double> position, std::uint64_t serial,
    const FramePublicationOrigin& origin)
{
    return withState([&](FramePipelineState& state) {
        return FrameSampledPositions::recordObserved(state, position, serial, origin);
    });
}

std::optional<FramePublicationOrigin> MPVFramePipeline::framePublicationOrigin(std::uint64_t serial) const
{
    return inspect([serial](const FramePipelineState& state) -> std::optional<FramePublicationOrigin> {
        // The origin is read from the content published under this serial; once the state has no
        // such content, the answer is nullopt.
        if (const auto content = state.publicationContent(serial))
            return content->origin();
        return std::nullopt;
    });
}

std::optional<FramePublicationUpdate> MPVFramePipeline::framePublicationUpdate(std::uint64_t serial) const
{
    return inspect([serial](const FramePipelineState& state) -> std::optional<FramePublicationUpdate> {
        // Found by serial in the same way as the origin, with nullopt for a serial that has no
        // content.
        if (const auto content = state.publicationContent(serial))
            return content->update();
        return std::nullopt;
    });
}

// A snapshot only: a new publication may already have followed when the caller compares it.
std::uint64_t MPVFramePipeline::latestFramePublicationSerial() const
{
    return inspect([](const FramePipelineState& state) { return state.publicationSerial; });
}

} // namespace orvan
