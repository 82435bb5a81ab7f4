#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvan {

// A video track as the engine lists it. Never changes after construction.
class VideoTrack {
public:
    VideoTrack(std::int64_t id, std::string title, std::optional<std::string> language);

    // The engine's track id: the number that selects the track.
    std::int64_t id() const { return id_; }
    const std::string& title() const { return title_; }
    const std::optional<std::string>& language() const { return language_; }

    // The menu label, "Video <id>" when the track says nothing about itself.
    std::string displayName() const;

    bool operator==(const VideoTrack&) const = default;

private:
    std::int64_t id_;
    std::string title_;
    std::optional<std::string> language_;
};

} // namespace orvan
