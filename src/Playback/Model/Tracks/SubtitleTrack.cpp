#include "Playback/Model/Tracks/SubtitleTrack.hpp"

#include "Playback/Model/Tracks/TrackLabel.hpp"

#include <filesystem>
#include <utility>

namespace orvan {

namespace {

// "/x/y/" names the folder "y": a trailing separator ends no component.
std::string lastPathComponent(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    const std::string name = std::filesystem::path(path).filename().string();
    return name.empty() ? std::string(path) : name;
}

} // namespace

SubtitleTrack::SubtitleTrack(std::int64_t id, std::string title, std::optional<std::string> language,
    bool isDefault, bool isForced, bool isHearingImpaired,
    std::optional<std::string> externalFilename)
    : id_(id)
    , title_(std::move(title))
    , language_(std::move(language))
    , isDefault_(isDefault)
    , isForced_(isForced)
    , isHearingImpaired_(isHearingImpaired)
    , externalFilename_(std::move(externalFilename))
{
}

std::string SubtitleTrack::displayName() const
{
    return displayName("Subtitle " + std::to_string(id_));
}

std::string SubtitleTrack::displayName(std::string_view fallback) const
{
    TrackLabel::Flags flags { .isForced = isForced_, .isHearingImpaired = isHearingImpaired_ };
    // An added file is known by its file name, which the user chose and
    // should recognise as it is.
    if (externalFilename_ && !externalFilename_->empty()) {
        flags.isFilename = true;
        return TrackLabel::make(lastPathComponent(*externalFilename_), language_, fallback, flags);
    }
    return TrackLabel::make(title_, language_, fallback, flags);
}

} // namespace orvan
