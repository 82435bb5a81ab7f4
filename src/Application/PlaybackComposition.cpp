#include "Application/PlaybackComposition.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Platform/Log.hpp"
#include "Playback/Controller/LibMPVPlaybackController.hpp"
#include "Playback/Engine/Extensions/MPVScrubCache.hpp"
#include "Rendering/Views/MPVRenderView.hpp"

#include <mpv/client.h>

#include <cstdlib>
#include <system_error>

namespace orvan::PlaybackComposition {

namespace {

// The engine's own error texts are wrapped in what they mean for the file;
// the playback's own messages stand as they are.
std::string failureReason(const std::filesystem::path& file, const std::string& message)
{
    const auto engineText = [&](int code) { return message == mpv_error_string(code); };
    std::error_code failure;
    // The engine calls an empty file's format unrecognized; there is none.
    if (std::filesystem::file_size(file, failure) == 0 && !failure)
        return "The file is empty.";
    bool engineFailure = false;
    for (int code = MPV_ERROR_SUCCESS - 1; code >= MPV_ERROR_GENERIC; --code)
        engineFailure = engineFailure || engineText(code);
    if (!engineFailure)
        return message;
    if (engineText(MPV_ERROR_UNKNOWN_FORMAT))
        return "It is not a media file Orvan can read (" + message + ").";
    return "The playback engine stopped with an error (" + message + ").";
}

} // namespace

ComposedPlayback compose(QWidget& viewParent)
{
    auto* view = new MPVRenderView(&viewParent);
    const auto controller = LibMPVPlaybackController::create(*view);
    if (!controller->engineHandle())
        Log::write("the playback engine could not be started.");
    return { controller, failureReason };
}

void startLaunchTrace()
{
    const char* request = std::getenv(std::string(PlaybackTrace::launchTraceVariable).c_str());
    PlaybackTrace::shared().startLaunchTraceIfRequested(
        request ? std::optional<std::string_view>(request) : std::nullopt, MPVScrubCache::isAvailable());
}

void stopTrace() { PlaybackTrace::shared().stop(false); }

} // namespace orvan::PlaybackComposition
