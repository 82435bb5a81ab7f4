#pragma once

#include "Platform/Uuid.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace orvan {

// Which audio a step plays: the loaded file and its selected audio track.
struct FrameStepAudioSource {
    // Fresh for every media load; a change of audio track keeps it.
    Uuid session;
    std::filesystem::path url;
    // The 1-based number among the file's audio streams (the engine's audio
    // track id); none means the decoder's best audio stream.
    std::optional<std::int64_t> trackID;

    bool operator==(const FrameStepAudioSource&) const = default;
};

} // namespace orvan
