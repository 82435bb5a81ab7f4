// Any bytes as a track's JSON object, read as each kind of track. A track that
// reads must write and read back as the same track, and its label must not be
// empty.
#include "Playback/Model/Tracks/TrackJson.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>

namespace {

template <class Track>
void roundTrip(const orvan::TrackJson::Reading<Track>& reading,
    orvan::TrackJson::Reading<Track> (*read)(const nlohmann::json&))
{
    if (!reading.track) {
        if (reading.error.empty())
            __builtin_trap(); // a refusal always says why
        return;
    }
    if (read(orvan::TrackJson::write(*reading.track)).track != reading.track)
        __builtin_trap();
    if (reading.track->displayName().empty())
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto object = nlohmann::json::parse(data, data + size, nullptr, false);
    if (object.is_discarded())
        return 0;
    roundTrip(orvan::TrackJson::readAudioTrack(object), &orvan::TrackJson::readAudioTrack);
    roundTrip(orvan::TrackJson::readVideoTrack(object), &orvan::TrackJson::readVideoTrack);
    roundTrip(orvan::TrackJson::readSubtitleTrack(object), &orvan::TrackJson::readSubtitleTrack);
    return 0;
}
