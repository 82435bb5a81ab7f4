/*
 * Turns a signed preview rate into engine settings, a filter string and an unsigned speed, both
 * bounded by the policy's maximum rate.
 */
#include "Playback/Stepping/AudioPreview/MPVTrackingAudio.hpp"

#include "Playback/Engine/Client/MPVEngineDialect.hpp"
#include "Policy/AppPolicy.hpp"
#include "Shared/DecimalText.hpp"

#include <algorithm>

#include <cmath>

namespace orvan::MPVTrackingAudio {

std::string pitchPreservingFilter()
{
    // The lower bound wins: a policy maximum of 8 with a filter limit of 4 gives 4.
    return "scaletempo2=max-speed="
        + DecimalText::shortest(std::min(AppPolicy::Playback::AudioContinuousPreview::maximumRate(),
            MPVEngineDialect::pitchPreservingMaximumSpeed));
}

double speed(double signedRate)
{
    const double magnitude = std::fabs(signedRate);
    const double maximum = AppPolicy::Playback::AudioContinuousPreview::maximumRate();
    // With a maximum of 4, -2.5 gives 2.5 and -8 gives 4. NaN fails the comparison and also gives
    // the maximum.
    return magnitude < maximum ? magnitude : maximum;
}

} // namespace orvan::MPVTrackingAudio
