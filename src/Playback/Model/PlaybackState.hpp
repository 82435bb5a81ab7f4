#pragma once

#include "Playback/Model/PlaybackDirection.hpp"
#include "Playback/Model/Tracks/AudioTrack.hpp"
#include "Playback/Model/Tracks/MediaKind.hpp"
#include "Playback/Model/Tracks/SubtitleTrack.hpp"
#include "Playback/Model/Tracks/VideoTrack.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace orvan {

// Width and height of the video picture, in pixels.
struct VideoSize {
    double width = 0;
    double height = 0;

    bool operator==(const VideoSize&) const = default;
};

// The published picture of one playback. The engine controller fills it from
// the engine's polled properties and hands out copies; an empty state (every
// default below) means no media. Build one with designated initializers,
// naming only the fields that differ from the defaults (the explicit {} on
// the optional and list fields keeps that free of missing-initializer
// warnings).
struct PlaybackState {
    // Absent means no media is loaded.
    std::optional<std::filesystem::path> url {};
    MediaKind mediaKind = MediaKind::unknown;
    double position = 0; // seconds
    double duration = 0; // seconds
    std::optional<double> framesPerSecond {};
    std::optional<std::int64_t> estimatedFrameNumber {};
    std::optional<std::int64_t> estimatedFrameCount {};
    bool isPaused = true;
    bool isAtEnd = false;
    std::optional<VideoSize> videoSize {};
    std::vector<AudioTrack> audioTracks {}; // engine order
    std::optional<std::int64_t> selectedAudioTrackID {};
    std::vector<VideoTrack> videoTracks {}; // engine order
    std::optional<std::int64_t> selectedVideoTrackID {};
    std::vector<SubtitleTrack> subtitleTracks {}; // engine order
    std::optional<std::int64_t> selectedSubtitleTrackID {};
    bool areSubtitlesVisible = false;
    double volume = 100; // as the user sees it, 0 to 100
    bool isMuted = false;
    double speed = 1; // the ordinary speed; 1 is normal
    // Signed rate of the tracking movement while tracking (negative is
    // backward); absent when not tracking.
    std::optional<double> trackingRate {};
    PlaybackDirection direction = PlaybackDirection::forward;

    bool hasMedia() const { return url.has_value(); }
    bool hasVideo() const { return hasMedia() && mediaKind == MediaKind::video; }
    bool isAudioOnly() const { return hasMedia() && mediaKind == MediaKind::audio; }
    bool isPlaying() const { return hasMedia() && !isPaused && !isAtEnd; }

    // Seconds of media that pass per second of wall time: a tracking rate wins
    // over the ordinary speed, and nothing moves while paused or at the end.
    double positionRate() const
    {
        if (!isPlaying()) {
            return 0;
        }
        if (trackingRate) {
            return *trackingRate;
        }
        return speed * multiplier(direction);
    }

    bool operator==(const PlaybackState&) const = default;
};

} // namespace orvan
