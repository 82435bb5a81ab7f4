#pragma once

#include "Playback/Model/Tracks/AudioTrack.hpp"
#include "Playback/Model/Tracks/SubtitleTrack.hpp"
#include "Playback/Model/Tracks/VideoTrack.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace orvan::TrackJson {

// Tracks as JSON objects keyed by their field names. Optional fields are left
// out when absent; reading takes a missing or null optional as absent and
// refuses anything else that is missing or of the wrong JSON type.

template <class Track>
struct Reading {
    std::optional<Track> track;
    // Why reading failed; empty when it succeeded.
    std::string error;
};

nlohmann::json write(const AudioTrack& track);
nlohmann::json write(const VideoTrack& track);
nlohmann::json write(const SubtitleTrack& track);

Reading<AudioTrack> readAudioTrack(const nlohmann::json& object);
Reading<VideoTrack> readVideoTrack(const nlohmann::json& object);
Reading<SubtitleTrack> readSubtitleTrack(const nlohmann::json& object);

} // namespace orvan::TrackJson
