#include "Playback/Stepping/MPVTrackingAudio.hpp"

#include "Policy/AppPolicy.hpp"
#include "Shared/DecimalText.hpp"

#include <cmath>

namespace orvan::MPVTrackingAudio {

std::string pitchPreservingFilter()
{
    return "scaletempo2=max-speed=" + DecimalText::shortest(AppPolicy::Playback::AudioContinuousPreview::maximumRate());
}

double speed(double signedRate)
{
    const double magnitude = std::fabs(signedRate);
    const double maximum = AppPolicy::Playback::AudioContinuousPreview::maximumRate();
    return magnitude < maximum ? magnitude : maximum;
}

} // namespace orvan::MPVTrackingAudio
