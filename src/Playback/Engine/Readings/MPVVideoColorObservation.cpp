/*
 * Condenses a playback reading into a short colour summary, joining whichever of the two names are
 * meaningful. Without a reading both fields stay absent.
 */
#include "Playback/Engine/Readings/MPVVideoColorObservation.hpp"

#include "Playback/Engine/Readings/MPVPlaybackObservation.hpp"

namespace orvan {

namespace {

// Empty, "unknown" and "auto" name nothing the user could act on.
std::optional<std::string> meaningful(std::optional<std::string> text)
{
    if (!text || text->empty() || *text == "unknown" || *text == "auto")
        return std::nullopt;
    return text;
}

} // namespace

MPVVideoColorObservation::MPVVideoColorObservation(const MPVPlaybackObservation* observation)
{
    if (!observation)
        return;
    const auto primaries = meaningful(observation->stringValue("video-params/primaries"));
    const auto gamma = meaningful(observation->stringValue("video-params/gamma"));
    // "bt.709" with "bt.1886" gives "bt.709 / bt.1886"; with "auto" as the gamma, "bt.709" stands
    // alone without a separator.
    if (primaries && gamma)
        videoProfile = *primaries + " / " + *gamma;
    else if (primaries)
        videoProfile = primaries;
    else if (gamma)
        videoProfile = gamma;
    // Absent when the flag was not read, which is distinct from false.
    iccModeActive = observation->flagValue("icc-profile-auto");
}

} // namespace orvan
