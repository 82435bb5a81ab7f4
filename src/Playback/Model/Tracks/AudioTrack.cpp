/*
 * Holds an audio track's fields and builds its label, so that id 2 with a blank title and no
 * language reads "Audio 2".
 */
#include "Playback/Model/Tracks/AudioTrack.hpp"

#include "Playback/Model/Tracks/TrackLabel.hpp"

#include <utility>

namespace orvan {

AudioTrack::AudioTrack(std::int64_t id, std::string title, std::optional<std::string> language)
    : id_(id)
    , title_(std::move(title))
    , language_(std::move(language))
{
}

std::string AudioTrack::displayName() const
{
    return TrackLabel::make(title_, language_, "Audio " + std::to_string(id_), {});
}

} // namespace orvan
