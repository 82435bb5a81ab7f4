/*
 * Caps both the scaletempo2 filter setting and the playback speed at the policy's maximum preview
 * rate; the filter also stays within the engine's pitch-preserving limit.
 */
#include "Playback/Stepping/MPVTrackingAudio.hpp"

#include "Playback/Engine/MPVEngineDialect.hpp"
#include "Policy/AppPolicy.hpp"
#include "Shared/DecimalText.hpp"

#include <cmath>

namespace orvan::MPVTrackingAudio {

std::string pitchPreservingFilter()
{
    const double maximum = AppPolicy::Playback::AudioContinuousPreview::maximumRate();
    const double audible = MPVEngineDialect::pitchPreservingMaximumSpeed;
    return "scaletempo2=max-speed=" + DecimalText::shortest(maximum < audible ? maximum : audible);
}

double speed(double signedRate)
{
    const double magnitude = std::fabs(signedRate);
    const double maximum = AppPolicy::Playback::AudioContinuousPreview::maximumRate();
    // Rates of -2 and 2 give the same speed, since direction is dropped.
    return magnitude < maximum ? magnitude : maximum;
}

} // namespace orvan::MPVTrackingAudio
