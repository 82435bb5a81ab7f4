/*
 * Derives a label, a media session and a movement token from the origin's variant by testing its
 * cases in turn.
 */
#include "Playback/MainView/Provenance/FramePublicationOrigin.hpp"

namespace orvan {

std::string_view FramePublicationOrigin::kind() const
{
    if (get<MovementSessionObservation>())
        return "movement-session-observation";
    if (const auto* boundary = capture()) {
        // The provenance is tested before the evidence, so a frame awaited for a media load is
        // labelled as such whatever its decoder command was.
        if (boundary->provenance.isMediaLoad())
            return "media-load-capture";
        // A media-load command captured for anything but a media load is a
        // seek boundary like any other.
        if (boundary->evidence.isNativeFrameStep())
            return "native-frame-step-capture";
        return "seek-boundary-capture";
    }
    if (get<CachedScrubPreview>())
        return "cached-scrub-preview";
    // Reached only for the unattributed case, since the three others have returned.
    return "unattributed";
}

std::optional<MediaSessionID> FramePublicationOrigin::mediaSessionID() const
{
    if (const auto* movement = get<MovementSessionObservation>())
        return movement->token.mediaSessionID();
    if (const auto* boundary = capture())
        return boundary->provenance.mediaSessionID();
    if (const auto* preview = get<CachedScrubPreview>()) {
        // A preview names its session only through its owner's decoded preview identity; an owner
        // without one leaves the session absent.
        if (auto identity = preview->owner.decodedPreviewIdentity())
            return identity->mediaSessionID;
    }
    return std::nullopt;
}

std::optional<TransportOperationToken> FramePublicationOrigin::movementToken() const
{
    if (const auto* movement = get<MovementSessionObservation>())
        return movement->token;
    // A captured frame gives no token here even when an app-driven movement caused it; only an
    // observed movement session does.
    return std::nullopt;
}

} // namespace orvan
