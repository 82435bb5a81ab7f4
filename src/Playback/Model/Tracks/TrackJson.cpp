/*
 * Converts audio, video and subtitle tracks to JSON objects and back. Writing copies the fields
 * straight into an object. Reading goes through a FieldReader, which hands out a default for a
 * field it cannot read and remembers the first failure; finish() then gives either the track or
 * that error. The readers can therefore fetch all fields in a row without checking each one.
 */
#include "Playback/Model/Tracks/TrackJson.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <utility>

namespace orvan::TrackJson {

namespace {

using nlohmann::json;

// Collects the first failure, so each field reads in one line and the track
// is built only when every field was there.
class FieldReader {
public:
    // Only a reference is kept, so the JSON object must outlive the reader. Once a non-object is
    // recorded here, the later reads return defaults and leave this error in place.
    explicit FieldReader(const json& object)
        : object_(object)
    {
        if (!object_.is_object()) {
            fail("a track must be a JSON object");
        }
    }

    std::int64_t integer(const char* key)
    {
        const json* value = required(key);
        // The library counts unsigned values as integers too, so the type test below would let
        // 9223372036854775808 through and the conversion would turn it negative. This range test
        // has to come first.
        if (value && value->is_number_unsigned()
            && value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            fail(std::string("\"") + key + "\" is out of range");
            return 0;
        }
        if (value && !value->is_number_integer()) {
            wrongType(key, "an integer");
            return 0;
        }
        return value ? value->get<std::int64_t>() : 0;
    }

    std::string string(const char* key)
    {
        const json* value = required(key);
        if (value && !value->is_string()) {
            wrongType(key, "a string");
            return {};
        }
        return value ? value->get<std::string>() : std::string();
    }

    bool boolean(const char* key)
    {
        const json* value = required(key);
        if (value && !value->is_boolean()) {
            wrongType(key, "a boolean");
            return false;
        }
        return value ? value->get<bool>() : false;
    }

    // A wrong type also returns nullopt, but it records an error, so finish() refuses the track
    // instead of treating the field as absent.
    std::optional<std::string> optionalString(const char* key)
    {
        if (!object_.is_object()) {
            return std::nullopt;
        }
        const auto found = object_.find(key);
        if (found == object_.end() || found->is_null()) {
            return std::nullopt;
        }
        if (!found->is_string()) {
            wrongType(key, "a string");
            return std::nullopt;
        }
        return found->get<std::string>();
    }

    // To be called after the last read. The track passed in may be built from defaults; it is
    // dropped if any read failed.
    template <class Track>
    Reading<Track> finish(Track track) const
    {
        if (!error_.empty()) {
            return { std::nullopt, error_ };
        }
        return { std::move(track), {} };
    }

private:
    // A null pointer means the failure is already recorded, so callers just return their default.
    // A field present as JSON null is still returned, and then fails the caller's type test.
    const json* required(const char* key)
    {
        if (!object_.is_object()) {
            return nullptr;
        }
        const auto found = object_.find(key);
        if (found == object_.end()) {
            fail(std::string("\"") + key + "\" is missing");
            return nullptr;
        }
        return &*found;
    }

    void wrongType(const char* key, const char* expected)
    {
        fail(std::string("\"") + key + "\" is not " + expected);
    }

    // Later failures are ignored, so the order of the reads decides what is reported: with a text
    // "id" and no "title", the error is about "id".
    void fail(std::string message)
    {
        if (error_.empty()) {
            error_ = std::move(message);
        }
    }

    const json& object_;
    // Empty stands for success, so each failure needs a message that is not empty.
    std::string error_;
};

// An empty string is a present value and is written as "", which keeps it distinct from an absent
// one when read back.
void putOptional(json& object, const char* key, const std::optional<std::string>& value)
{
    if (value) {
        object[key] = *value;
    }
}

template <class Track>
json writePlain(const Track& track)
{
    json object = json::object();
    object["id"] = track.id();
    object["title"] = track.title();
    putOptional(object, "language", track.language());
    return object;
}

// Works for a track type constructible from id, title and language. The fields are read in
// separate statements because the evaluation order of constructor arguments is unspecified, which
// would leave the reported error to chance.
template <class Track>
Reading<Track> readPlain(const json& object)
{
    FieldReader reader(object);
    std::int64_t id = reader.integer("id");
    std::string title = reader.string("title");
    std::optional<std::string> language = reader.optionalString("language");
    return reader.finish(Track(id, std::move(title), std::move(language)));
}

} // namespace

json write(const AudioTrack& track) { return writePlain(track); }
json write(const VideoTrack& track) { return writePlain(track); }

// The three flags are written even when false, since reading refuses an object that lacks one.
json write(const SubtitleTrack& track)
{
    json object = json::object();
    object["id"] = track.id();
    object["title"] = track.title();
    putOptional(object, "language", track.language());
    object["isDefault"] = track.isDefault();
    object["isForced"] = track.isForced();
    object["isHearingImpaired"] = track.isHearingImpaired();
    putOptional(object, "externalFilename", track.externalFilename());
    return object;
}

Reading<AudioTrack> readAudioTrack(const json& object) { return readPlain<AudioTrack>(object); }
Reading<VideoTrack> readVideoTrack(const json& object) { return readPlain<VideoTrack>(object); }

// Keys must match those in write() for a track to survive the round trip. The constructor takes
// three adjacent booleans, so swapping two of them would still compile.
Reading<SubtitleTrack> readSubtitleTrack(const json& object)
{
    FieldReader reader(object);
    std::int64_t id = reader.integer("id");
    std::string title = reader.string("title");
    std::optional<std::string> language = reader.optionalString("language");
    bool isDefault = reader.boolean("isDefault");
    bool isForced = reader.boolean("isForced");
    bool isHearingImpaired = reader.boolean("isHearingImpaired");
    std::optional<std::string> externalFilename = reader.optionalString("externalFilename");
    return reader.finish(SubtitleTrack(id, std::move(title), std::move(language), isDefault, isForced,
        isHearingImpaired, std::move(externalFilename)));
}

} // namespace orvan::TrackJson
