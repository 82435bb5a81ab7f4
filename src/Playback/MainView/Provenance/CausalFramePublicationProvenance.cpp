/*
 * Reads the media session and the capture attempt out of whichever variant case is held.
 */
#include "Playback/MainView/Provenance/CausalFramePublicationProvenance.hpp"

namespace orvan {

MediaSessionID CausalFramePublicationProvenance::mediaSessionID() const
{
    if (const auto* position = positionProvenance())
        return position->token.mediaSessionID();
    if (const auto* movement = appDrivenMovementProvenance())
        return movement->request.mediaSessionID();
    // With the other two cases ruled out above, the media-load pointer is non-null here.
    return *mediaLoadID();
}

std::optional<Uuid> CausalFramePublicationProvenance::captureAttemptID() const
{
    if (const auto* position = positionProvenance())
        return position->captureAttemptID;
    return std::nullopt;
}

} // namespace orvan
