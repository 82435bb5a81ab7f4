#pragma once

#include "Diagnostics/Trace/Recorder/Records/PlaybackTracePayload.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace orvan {

struct PlaybackState;

// The "media.context" record: what the loaded media is like, without
// revealing where it lives, so traces can be shared.
namespace PlaybackTraceMediaContext {

// SHA-256 of the path with "." and ".." resolved, as 64 lowercase hex
// digits: the same file gets the same id in every session.
std::string mediaID(const std::filesystem::path& url);

PlaybackTracePayload payload(const std::filesystem::path& url, const PlaybackState& state,
    const std::optional<std::string>& mpvVersion, const std::optional<std::string>& hwdec);

} // namespace PlaybackTraceMediaContext

} // namespace orvan
