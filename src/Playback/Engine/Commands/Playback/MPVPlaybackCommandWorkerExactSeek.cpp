// The worker's exact seek and backward step in containers whose demuxer can
// start after the keyframe the target needs.
#include "Playback/Engine/Client/PrivateClients/MPVPrivateClient.hpp"
#include "Playback/Engine/Commands/Playback/MPVPlaybackCommandWorker.hpp"
#include "Playback/Engine/Commands/Receipts/MPVNativeCommandBoundary.hpp"
#include "Playback/Engine/Commands/Seeking/MPVDemuxerSeekReach.hpp"
#include "Playback/Engine/Commands/Seeking/MPVSeekCommandArguments.hpp"
#include "Shared/DecimalText.hpp"

#include <algorithm>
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

double MPVPlaybackCommandWorker::pictureShownByExactSeek(double aim, double target)
{
    // The picture that holds the target, or the first at or after the aim,
    // less the engine's lead, where that is later. The engine's clock stands
    // at the aim, or past the last picture at the sound's time, so the
    // pictures' times are counted back from the last picture's.
    const auto end = videoStreamEnd();
    if (!end || !(end->frameInterval > 0))
        return target;
    const double earliest = aim - MPVSeekCommandArguments::exactSeekLead;
    if (earliest > end->lastFrameTime - end->frameInterval)
        return end->lastFrameTime;
    const double before = std::ceil((end->lastFrameTime - std::max(target, earliest)) / end->frameInterval - 1e-6);
    return std::max(end->lastFrameTime - before * end->frameInterval, 0.0);
}

std::optional<double> MPVPlaybackCommandWorker::pictureEndBefore(std::optional<double> position, double target)
{
    const auto end = videoStreamEnd();
    if (!end)
        return std::nullopt;
    const bool past = position && *position > end->lastFrameTime + MPVDemuxerSeekReach::tolerance;
    if (!past && target < end->lastFrameTime - MPVDemuxerSeekReach::tolerance)
        return std::nullopt;
    return end->lastFrameTime;
}

std::shared_ptr<MPVNativeCommandBoundary> MPVPlaybackCommandWorker::seekExactlyAndWaitForRestart(double target,
    MPVPrivateClient& client, const Operation& operation, std::optional<MPVDecoderTicket> ticket,
    bool retirablePreview, bool pictureHoldingTarget)
{
    target = MPVSeekCommandArguments::absoluteTarget(target);
    const auto stockArguments = MPVSeekCommandArguments::absolute(target, true);
    // A framework seek chooses its own goal and its own way there.
    const bool stockSeek
        = MPVSeekCommandArguments::native("seek", stockArguments, retirablePreview, seekSupport()).front() == "seek";
    // Only pictures have intervals to aim into.
    const double interval = properties().read<double>(client.get(), "width") ? frameInterval(client.get()) : 0;
    // From the last picture's own time on, the last picture is the one
    // shown, and a seek to the target itself keeps the engine's clock there.
    const auto end = videoStreamEnd();
    const bool fromLastPicture = end && target >= end->lastFrameTime - MPVDemuxerSeekReach::tolerance;
    const bool aimed = stockSeek && pictureHoldingTarget && !fromLastPicture;
    const double aim = aimed ? MPVSeekCommandArguments::pictureHoldingTarget(target, interval) : target;
    // A picture's own time, which steps seek to, needs no aim.
    const auto pictureShown = [&] { return pictureHoldingTarget ? pictureShownByExactSeek(aim, target) : target; };
    const auto arguments = MPVSeekCommandArguments::absolute(aim, true);
    auto boundary = commandAndWaitForRestart("seek", arguments, client, operation, ticket, retirablePreview);
    if (!boundary || !stockSeek)
        return boundary;
    rememberShownPicture(pictureShown());
    auto landed = properties().read<double>(client.get(), "time-pos");
    if (!landed)
        return boundary;
    const double original = properties().read<double>(client.get(), MPVEngineDialect::demuxerSeekReachOption).value_or(0);
    double kept = original;
    double reach = original;
    while (MPVDemuxerSeekReach::landedLate(target, *landed) && isCurrent(operation)) {
        const auto wider = MPVDemuxerSeekReach::widened(reach, aim);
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
        rememberShownPicture(pictureShown());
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
