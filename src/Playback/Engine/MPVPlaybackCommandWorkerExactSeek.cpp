// The worker's exact seek and backward step in containers whose demuxer can
// start after the keyframe the target needs.
#include "Playback/Engine/MPVDemuxerSeekReach.hpp"
#include "Playback/Engine/MPVNativeCommandBoundary.hpp"
#include "Playback/Engine/MPVPlaybackCommandWorker.hpp"
#include "Playback/Engine/MPVPrivateClient.hpp"
#include "Playback/Engine/MPVSeekCommandArguments.hpp"
#include "Shared/DecimalText.hpp"

#include <cmath>

namespace orvan {

double MPVPlaybackCommandWorker::frameInterval(mpv_handle* client) const
{
    for (const char* name : { "container-fps", "estimated-vf-fps" }) {
        const auto rate = properties().read<double>(client, name);
        if (rate && std::isfinite(*rate) && *rate > 0)
            return 1 / *rate;
    }
    return 0;
}

std::shared_ptr<MPVNativeCommandBoundary> MPVPlaybackCommandWorker::seekExactlyAndWaitForRestart(double target,
    MPVPrivateClient& client, const Operation& operation, std::optional<MPVDecoderTicket> ticket,
    bool retirablePreview)
{
    target = MPVSeekCommandArguments::absoluteTarget(target);
    const auto arguments = MPVSeekCommandArguments::absolute(target, true);
    auto boundary = commandAndWaitForRestart("seek", arguments, client, operation, ticket, retirablePreview);
    // A framework seek chooses its own goal and its own way there.
    const bool stockSeek
        = MPVSeekCommandArguments::native("seek", arguments, retirablePreview, seekSupport()).front() == "seek";
    if (!boundary || !stockSeek)
        return boundary;
    rememberShownPicture(target);
    auto landed = properties().read<double>(client.get(), "time-pos");
    if (!landed)
        return boundary;
    const double interval = frameInterval(client.get());
    const double original = properties().read<double>(client.get(), MPVEngineDialect::demuxerSeekReachOption).value_or(0);
    double kept = original;
    double reach = original;
    while (MPVDemuxerSeekReach::landedLate(target, *landed, interval) && isCurrent(operation)) {
        const auto wider = MPVDemuxerSeekReach::widened(reach, target);
        if (!wider)
            break;
        reach = *wider;
        set(MPVEngineDialect::demuxerSeekReachFileOption, DecimalText::shortest(reach), client.get());
        boundary = commandAndWaitForRestart("seek", arguments, client, operation, ticket, retirablePreview);
        const auto relanded = boundary ? properties().read<double>(client.get(), "time-pos") : std::nullopt;
        if (!relanded)
            break;
        // Only a reach that brought the landing earlier stays with the file.
        if (*relanded < *landed - MPVDemuxerSeekReach::tolerance) {
            kept = reach;
            landed = relanded;
        }
    }
    if (reach != kept)
        set(MPVEngineDialect::demuxerSeekReachFileOption, DecimalText::shortest(kept), client.get());
    if (boundary)
        rememberShownPicture(target);
    else
        forgetShownPicture();
    return boundary;
}

std::shared_ptr<MPVNativeCommandBoundary> MPVPlaybackCommandWorker::stepBackAndWaitForRestart(MPVPrivateClient& client,
    const Operation& operation)
{
    const auto origin = properties().read<double>(client.get(), "time-pos");
    auto boundary = commandAndWaitForRestart("frame-back-step", {}, client, operation, std::nullopt, false);
    if (!boundary || !origin)
        return boundary;
    // The engine's step back is a seek to the frame before: from the first
    // frame of a group of pictures it needs the group before, and a demuxer
    // that starts too late leaves the step where it was, or after it.
    const double original = properties().read<double>(client.get(), MPVEngineDialect::demuxerSeekReachOption).value_or(0);
    double reach = original;
    for (;;) {
        const auto stopped = properties().read<double>(client.get(), "time-pos");
        if (!stopped || *stopped < *origin - MPVDemuxerSeekReach::tolerance)
            return boundary;
        const auto wider = isCurrent(operation) ? MPVDemuxerSeekReach::widened(reach, *origin) : std::nullopt;
        if (!wider)
            break;
        reach = *wider;
        set(MPVEngineDialect::demuxerSeekReachFileOption, DecimalText::shortest(reach), client.get());
        if (*stopped > *origin + MPVDemuxerSeekReach::tolerance
            && !seekExactlyAndWaitForRestart(*origin, client, operation, std::nullopt, false))
            return nullptr;
        boundary = commandAndWaitForRestart("frame-back-step", {}, client, operation, std::nullopt, false);
        if (!boundary)
            return nullptr;
    }
    // Nothing before the origin could be reached: no reach is kept for it.
    set(MPVEngineDialect::demuxerSeekReachFileOption, DecimalText::shortest(original), client.get());
    return boundary;
}

} // namespace orvan
