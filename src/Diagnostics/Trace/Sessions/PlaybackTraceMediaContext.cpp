/*
 * Describes the loaded media as a payload of format, speed and engine settings, in which the path
 * appears only as a digest. Values that are not known are written as null, so the keys are the
 * same for each record.
 */
#include "Diagnostics/Trace/Sessions/PlaybackTraceMediaContext.hpp"

#include "Playback/Model/PlaybackState.hpp"

#include <QByteArray>
#include <QCryptographicHash>

namespace orvan::PlaybackTraceMediaContext {

std::string mediaID(const std::filesystem::path& url)
{
    // Normalising works on the text alone: "/a/./b/../c.mkv" becomes "/a/c.mkv", but symbolic
    // links are not followed and a relative path stays relative, so such spellings of one file get
    // different ids.
    const std::string path = url.lexically_normal().string();
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray(path.data(), static_cast<qsizetype>(path.size())), QCryptographicHash::Sha256);
    return digest.toHex().toStdString();
}

PlaybackTracePayload payload(const std::filesystem::path& url, const PlaybackState& state,
    const std::optional<std::string>& mpvVersion, const std::optional<std::string>& hwdec)
{
    // Width and height come from one optional, so they are either both present or both null.
    const auto size = state.videoSize;
    return {
        { "mediaID", mediaID(url) },
        { "duration", state.duration },
        { "estimatedFrameCount", traceValueOrNull(state.estimatedFrameCount) },
        { "detectedFPS", traceValueOrNull(state.framesPerSecond) },
        { "videoWidth", size ? PlaybackTraceValue(size->width) : PlaybackTraceValue::null() },
        { "videoHeight", size ? PlaybackTraceValue(size->height) : PlaybackTraceValue::null() },
        { "playbackSpeed", state.speed },
        { "hwdec", traceValueOrNull(hwdec) },
        // The engine options the player always runs with, so a reader of the
        // trace need not know the build that wrote it.
        { "videoSync", "display-resample" },
        { "framedrop", "vo" },
        { "mpvVersion", traceValueOrNull(mpvVersion) },
    };
}

} // namespace orvan::PlaybackTraceMediaContext
