#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvan {

// Where one file was left, so that opening it again resumes there.
struct SavedMediaState {
    // Seconds of media time.
    double position = 0;
    bool isAtEnd = false;
    // The user's ordinary speed, 1 being normal, not the rate of a tracking.
    double preferredSpeed = 1;
    // Engine track ids; none where nothing was selected.
    std::optional<std::int64_t> audioTrackID {};
    std::optional<std::int64_t> videoTrackID {};
    std::optional<std::int64_t> subtitleTrackID {};
    // None when it was not recorded.
    std::optional<bool> subtitlesVisible {};
    // Subtitle files the user attached to the media, in the order attached.
    std::vector<std::filesystem::path> attachedSubtitleURLs {};

    bool operator==(const SavedMediaState&) const = default;
};

// What the next launch reopens: the file, its state and the window frame.
struct SavedMediaSession {
    std::filesystem::path url {};
    SavedMediaState mediaState {};
    // The frame in rectangle text ("{{x, y}, {w, h}}").
    std::string windowFrame {};

    bool operator==(const SavedMediaSession&) const = default;
};

} // namespace orvan
