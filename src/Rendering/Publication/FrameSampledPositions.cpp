/*
 * Remembers which playback position a published frame showed, by serial. recordObserved accepts
 * positions for ordinary frames still in a slot, and store trims old entries on the way. lookup
 * answers captures from their own decoder evidence and other frames from the map.
 */
#include "Rendering/Publication/FrameSampledPositions.hpp"

#include <cmath>
#include <iterator>

namespace orvan {

void FrameSampledPositions::store(FramePipelineState& state, double position, std::uint64_t serial)
{
    state.sampledPositions[serial] = position;
    // Serials are unsigned, so subtracting a larger window would wrap round and discard nearly
    // everything. With a window of 100, serial 130 gives a floor of 30 and serial 60 gives 0.
    const std::uint64_t floor
        = state.publicationSerial < retainedSerialWindow ? 0 : state.publicationSerial - retainedSerialWindow;
    const auto& drawn = state.drawnPresentation.main;
    for (auto entry = state.sampledPositions.begin(); entry != state.sampledPositions.end();) {
        // A picture can stay on screen while many serials pass, and its position is still asked
        // for.
        const bool keep = entry->first >= floor || (drawn && drawn->publicationSerial == entry->first);
        entry = keep ? std::next(entry) : state.sampledPositions.erase(entry);
    }
}

bool FrameSampledPositions::recordObserved(FramePipelineState& state, std::optional<double> position,
    std::uint64_t serial, const FramePublicationOrigin& origin)
{
    if (!position || !std::isfinite(*position) || origin.isDecoderBoundaryCapture())
        return false;
    for (const auto& slot : state.frameSlots) {
        const auto* publication = slot.content.publication();
        // Both must match, so an observation that arrives after its frame was replaced is dropped.
        if (publication && publication->serial == serial && publication->origin == origin) {
            store(state, *position, serial);
            return true;
        }
    }
    return false;
}

std::optional<double> FrameSampledPositions::lookup(const FramePipelineState& state, std::uint64_t serial,
    const std::optional<MediaSessionID>& mediaSessionID)
{
    std::optional<FramePublicationOrigin> origin;
    if (const auto content = state.publicationContent(serial))
        origin = content->origin();
    if (mediaSessionID) {
        // When a session is asked for, a frame of unknown origin is refused; without one, it can
        // still be found in the map.
        const auto originSession = origin ? origin->mediaSessionID() : std::nullopt;
        if (!originSession || !(*originSession == *mediaSessionID))
            return std::nullopt;
    }
    if (const auto* capture = origin ? origin->capture() : nullptr) {
        // Evidence from another decoder domain says nothing about the
        // picture this renderer shows now.
        if (state.decoderExecution && capture->evidence.ticket.belongs(state.decoderExecution.get()))
            return capture->evidence.settledEnginePosition;
        return std::nullopt;
    }
    const auto entry = state.sampledPositions.find(serial);
    if (entry == state.sampledPositions.end())
        return std::nullopt;
    return entry->second;
}

} // namespace orvan
