#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvan {

// A subtitle track as the engine lists it, embedded or added from a file.
// Never changes after construction.
class SubtitleTrack {
public:
    SubtitleTrack(std::int64_t id, std::string title, std::optional<std::string> language,
        bool isDefault, bool isForced, bool isHearingImpaired,
        std::optional<std::string> externalFilename);

    std::int64_t id() const { return id_; }
    const std::string& title() const { return title_; }
    const std::optional<std::string>& language() const { return language_; }
    bool isDefault() const { return isDefault_; }
    bool isForced() const { return isForced_; }
    bool isHearingImpaired() const { return isHearingImpaired_; }
    // The path of the subtitle file when the track was added from one.
    const std::optional<std::string>& externalFilename() const { return externalFilename_; }

    // The menu label, "Subtitle <id>" when the track says nothing about itself.
    std::string displayName() const;
    // The same label with the caller's own text for a track that says nothing.
    std::string displayName(std::string_view fallback) const;

    bool operator==(const SubtitleTrack&) const = default;

private:
    std::int64_t id_;
    std::string title_;
    std::optional<std::string> language_;
    bool isDefault_;
    bool isForced_;
    bool isHearingImpaired_;
    std::optional<std::string> externalFilename_;
};

} // namespace orvan
