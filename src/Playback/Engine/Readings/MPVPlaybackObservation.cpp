/*
 * Takes one snapshot of the engine by asking a caller-supplied reader for named properties and
 * keeping the successful answers in a map. Reading starts with the position, preceded only by a
 * first look at "seeking" during a media load, then takes pause and speed, then the groups the
 * request selects. The decoder revision is sampled before the first property and again after the
 * last, and the configuration is attached only when both agree. The typed getters then look values
 * up by name without touching the engine.
 */
#include "Playback/Engine/Readings/MPVPlaybackObservation.hpp"

#include "Playback/Engine/Client/MPVPropertyReader.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"

#include <array>
#include <string>
#include <vector>

namespace orvan {

namespace {

using Property = MPVPlaybackProperty;
using Values = decltype(MPVPlaybackObservation::values);

// Each fixed group is built once, on first use, and its order is the order in which the engine is
// asked.
const std::vector<Property>& playbackGroup()
{
    static const std::vector<Property> group { Property::flag("pause"), Property::real("speed") };
    return group;
}

const std::vector<Property>& fullGroup()
{
    static const std::vector<Property> group {
        Property::real("duration"),
        Property::integer("estimated-frame-number"),
        Property::integer("estimated-frame-count"),
        Property::real("container-fps"),
        Property::real("estimated-vf-fps"),
        Property::flag("eof-reached"),
        Property::flag("mute"),
        Property::string("play-direction"),
        Property::real("video-out-params/dw"),
        Property::real("video-out-params/dh"),
        Property::integer("video-out-params/rotate"),
        Property::integer("aid"),
        Property::integer("vid"),
        Property::integer("sid"),
        Property::flag("sub-visibility"),
        Property::string("video-params/primaries"),
        Property::string("video-params/gamma"),
        Property::flag("icc-profile-auto"),
    };
    return group;
}

const std::vector<Property>& extendedGroup()
{
    static const std::vector<Property> group {
        Property::string("hwdec-current"),
        Property::string("hwdec"),
        Property::integer("decoder-frame-drop-count"),
        Property::integer("frame-drop-count"),
    };
    return group;
}

const std::vector<Property>& mediaContextGroup()
{
    static const std::vector<Property> group { Property::string("mpv-version"), Property::string("hwdec") };
    return group;
}

const Property& positionProperty()
{
    static const Property property = Property::real("time-pos");
    return property;
}

const Property& seekingProperty()
{
    static const Property property = Property::flag("seeking");
    return property;
}

const Property& decoderConfigurationProperty()
{
    static const Property property = Property::string("hwdec");
    return property;
}

const Property& trackCountProperty()
{
    static const Property property = Property::integer("track-list/count");
    return property;
}

// Built anew for each track because the names carry the index: index 1 gives "track-list/1/type",
// "track-list/1/id" and so on.
std::vector<Property> trackGroup(std::int64_t index)
{
    const std::string prefix = "track-list/" + std::to_string(index) + "/";
    return {
        Property::string(prefix + "type"),
        Property::integer(prefix + "id"),
        Property::string(prefix + "title"),
        Property::string(prefix + "lang"),
        Property::flag(prefix + "default"),
        Property::flag(prefix + "forced"),
        Property::flag(prefix + "hearing-impaired"),
        Property::string(prefix + "external-filename"),
    };
}

// A later failed read of a name erases an earlier success in the same reading.
void store(Values& values, mpv_handle* handle, const Property& property, const MPVPlaybackPropertyReader& reader)
{
    if (auto value = reader(handle, property))
        values.insert_or_assign(property.name, std::move(*value));
    else
        values.erase(property.name);
}

void store(Values& values, mpv_handle* handle, const std::vector<Property>& group, const MPVPlaybackPropertyReader& reader)
{
    // Properties are read one after another, not atomically, so the engine may move on between two
    // values of the same group.
    for (const auto& property : group)
        store(values, handle, property, reader);
}

// The first read, taken before the position, wins when it saw a seek; a
// reading whose first read failed never claims to know.
void mergeSeeking(Values& values, std::optional<MPVPlaybackPropertyValue> first)
{
    // A first value held in another form than a flag counts as a failed read.
    const auto* firstFlag = first ? std::get_if<bool>(&*first) : nullptr;
    if (!firstFlag) {
        // Drops the second read's answer too, since a seek that ended before the position was read
        // could have gone unseen.
        values.erase(seekingProperty().name);
    } else if (*firstFlag) {
        // Overrides a second read that said false or failed. When the first read said false the
        // second stands, so false then true gives true, and false is reported only when both reads
        // said false.
        values.insert_or_assign(seekingProperty().name, MPVPlaybackPropertyValue(true));
    }
}

void storeTracks(Values& values, mpv_handle* handle, const MPVPlaybackPropertyReader& reader)
{
    // The count is stored like other values, so it stays in the reading even when it is zero and
    // no track is read.
    store(values, handle, trackCountProperty(), reader);
    auto found = values.find(trackCountProperty().name);
    const auto* count = found == values.end() ? nullptr : std::get_if<std::int64_t>(&found->second);
    // Covers a failed count read, a value in another form, and zero or negative counts.
    if (!count || *count < 1)
        return;
    // Indices start at zero. A count of 2 reads "track-list/0/..." and "track-list/1/...", eight
    // properties each. A track that vanishes meanwhile just leaves its failed names absent.
    for (std::int64_t index = 0; index < *count; ++index)
        store(values, handle, trackGroup(index), reader);
}

// A missing name and a value of another form both give none: a stored double asked for as an
// integer is not rounded. The map's transparent comparison lets the name be looked up without
// building a string.
template <class Form>
std::optional<Form> held(const Values& values, std::string_view name)
{
    auto found = values.find(name);
    if (found == values.end())
        return std::nullopt;
    if (const auto* value = std::get_if<Form>(&found->second))
        return *value;
    return std::nullopt;
}

} // namespace

std::optional<double> MPVPlaybackObservation::doubleValue(std::string_view name) const { return held<double>(values, name); }
std::optional<std::int64_t> MPVPlaybackObservation::integerValue(std::string_view name) const
{
    return held<std::int64_t>(values, name);
}
std::optional<bool> MPVPlaybackObservation::flagValue(std::string_view name) const { return held<bool>(values, name); }
std::optional<std::string> MPVPlaybackObservation::stringValue(std::string_view name) const
{
    return held<std::string>(values, name);
}

MPVPlaybackObservation MPVPlaybackObservation::read(mpv_handle* handle, const Request& request,
    const std::shared_ptr<MPVDecoderExecutionDomain>& execution, const MPVPlaybackPropertyReader& reader,
    const Clock& clock)
{
    // Must come before the first property read, so that a revision change at any point of the
    // reading shows in the comparison at the end. The zero used without a domain is never
    // compared.
    const std::uint64_t startRevision = execution ? execution->observationRevision() : 0;

    std::optional<MPVPlaybackPropertyValue> firstSeeking;
    // Kept apart from the map because the later read of the same name would overwrite it or erase
    // it.
    if (request.preparingMediaLoad)
        firstSeeking = reader(handle, seekingProperty());

    MPVPlaybackObservation observation;
    Values& values = observation.values;
    store(values, handle, positionProperty(), reader);
    // Sampled here rather than at the end, so the time spent on the remaining properties does not
    // count towards the position's age. It is set even when the position read failed.
    observation.positionObservedAt = clock.now();
    store(values, handle, playbackGroup(), reader);
    if (request.preparingMediaLoad) {
        // The second look, after the position. Both are needed to notice a seek that was running
        // on either side of it.
        store(values, handle, seekingProperty(), reader);
        mergeSeeking(values, std::move(firstSeeking));
    }
    // Skips this group alone; the other flags of the request still add theirs.
    if (!request.telemetryOnly)
        store(values, handle, fullGroup(), reader);
    if (request.extended)
        store(values, handle, extendedGroup(), reader);
    // Both the extended and the media context groups contain "hwdec", so the single read is needed
    // only when neither was taken. With both, it is read twice and the later result stands.
    if (request.mediaContext)
        store(values, handle, mediaContextGroup(), reader);
    else if (!request.extended && (request.preparingMediaLoad || request.decoderConfiguration))
        store(values, handle, decoderConfigurationProperty(), reader);
    if (request.tracks)
        storeTracks(values, handle, reader);

    if (execution) {
        auto configuration = observation.stringValue(decoderConfigurationProperty().name);
        // If the revision moved from 4 to 5 during the reading, the text stays among the values
        // but no configuration is attached, as it could belong to either revision. The getter
        // returned a copy, so moving it leaves the map intact.
        if (configuration && execution->observationRevision() == startRevision)
            observation.decoderConfiguration = MPVDecoderConfigurationObservation { std::move(*configuration), execution, startRevision };
    }
    return observation;
}

MPVPlaybackPropertyReader MPVPlaybackObservation::standardReader(MPVClientAPI& api, MPVEngineDialect dialect)
{
    // The API is captured by reference and must outlive the returned reader, while the dialect is
    // owned by it.
    return [&api, dialect = std::move(dialect)](mpv_handle* handle, const MPVPlaybackProperty& property) {
        return MPVPropertyReader(api, dialect).read(handle, property);
    };
}

} // namespace orvan
