/*
 * Builds the ordered lists of engine properties for the kinds of app-driven movement: video
 * backward, fast video forward, and sound alone. Only the forward list depends on the machine,
 * through its decoder thread count.
 */
#include "Playback/Movement/AppDriven/AppDrivenMovementProperties.hpp"

#include "Playback/Stepping/AudioPreview/MPVTrackingAudio.hpp"
#include "Policy/AppPolicy.hpp"
#include "Shared/DecimalText.hpp"

#include <algorithm>

#include <unistd.h>

namespace orvan::AppDrivenMovementProperties {

namespace Navigation = AppPolicy::Playback::KeyboardNavigation;

PropertySet reverseVideo()
{
    return {
        { "pause", "yes" },
        { "framedrop", "vo" },
        { "vd-lavc-skipframe", "none" },
        { "vd-lavc-skiploopfilter", "none" },
        { "vd-lavc-fast", "no" },
        { "play-direction", "forward" },
    };
}

int decodingThreads(int activeProcessorCount)
{
    // Widened to 64 bits so the subtraction cannot overflow. If 2 processors were reserved, 8
    // would give 6 threads, 2 would give 1 and 64 would give 16.
    const auto available = std::int64_t(activeProcessorCount) - Navigation::reservedProcessorCount();
    return int(std::clamp<std::int64_t>(available, 1, 16));
}

int activeProcessorCount()
{
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 on failure; that, or a count of 4096 and above, reads as one processor.
    return online > 0 && online < 4096 ? int(online) : 1;
}

PropertySet forwardVideo(int activeProcessorCount, bool decodedPreview)
{
    // Pause is written last, so a paused engine starts running only after its speed and decoding
    // are set.
    return {
        { "vd-lavc-threads", std::to_string(decodingThreads(activeProcessorCount)) },
        { "audio-pitch-correction", Navigation::preservesAudioPitch() ? "yes" : "no" },
        { "vd-queue-enable", "no" },
        { "framedrop", "decoder+vo" },
        { "vd-lavc-skipframe", "nonref" },
        { "vd-lavc-skiploopfilter", "all" },
        { "vd-lavc-fast", "yes" },
        { "play-direction", "forward" },
        { "speed", DecimalText::shortest(Navigation::maximumLocalPreviewRate()) },
        { "pause", decodedPreview ? "yes" : "no" },
    };
}

PropertySet audioOnly(double rate)
{
    return {
        { "audio-pitch-correction", "yes" },
        { "af", MPVTrackingAudio::pitchPreservingFilter() },
        { "play-direction", rate < 0 ? "backward" : "forward" },
        { "speed", DecimalText::shortest(MPVTrackingAudio::speed(rate)) },
        { "pause", "no" },
    };
}

} // namespace orvan::AppDrivenMovementProperties
