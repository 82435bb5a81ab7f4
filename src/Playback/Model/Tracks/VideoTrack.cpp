/*
 * Stores what the engine reports about a video track and leaves its label to the shared rules; id
 * 2 falls back to "Video 2".
 */
#include "Playback/Model/Tracks/VideoTrack.hpp"

#include "Playback/Model/Tracks/TrackLabel.hpp"

#include <utility>

namespace orvan {

VideoTrack::VideoTrack(std::int64_t id, std::string title, std::optional<std::string> language)
    : id_(id)
    , title_(std::move(title))
    , language_(std::move(language))
{
}

std::string VideoTrack::displayName() const
{
    return TrackLabel::make(title_, language_, "Video " + std::to_string(id_), {});
}

} // namespace orvan
