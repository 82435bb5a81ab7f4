/*
 * Converts resume states, sessions and recent documents to JSON text and back. Both directions
 * share their parts: a session embeds the same state object that is written alone, and its state
 * is read by the same function. Paths pass through FileURL, so the documents hold URL text rather
 * than raw paths. Failure travels up as an empty optional: one part that cannot be written or read
 * makes the whole document none, and no partly filled record is returned.
 */
#include "Media/Persistence/PersistenceDocuments.hpp"

#include "Media/Persistence/FileURL.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>

namespace orvan::PersistenceDocuments {
namespace {

// Written in the order of the record's fields.
using Document = nlohmann::ordered_json;

// Builds the object shared by a lone state and a session. Unset tracks and an unset subtitle
// visibility leave their keys out, which reads back the same as null; the subtitle list is written
// even when it is empty.
std::optional<Document> stateObject(const SavedMediaState& state)
{
    if (!std::isfinite(state.position) || !std::isfinite(state.preferredSpeed))
        return std::nullopt;
    Document object = Document::object();
    object["position"] = state.position;
    object["isAtEnd"] = state.isAtEnd;
    object["preferredSpeed"] = state.preferredSpeed;
    if (state.audioTrackID)
        object["audioTrackID"] = *state.audioTrackID;
    if (state.videoTrackID)
        object["videoTrackID"] = *state.videoTrackID;
    if (state.subtitleTrackID)
        object["subtitleTrackID"] = *state.subtitleTrackID;
    if (state.subtitlesVisible)
        object["subtitlesVisible"] = *state.subtitlesVisible;
    Document subtitles = Document::array();
    for (const auto& url : state.attachedSubtitleURLs)
        subtitles.push_back(FileURL::text(url));
    object["attachedSubtitleURLs"] = std::move(subtitles);
    return object;
}

std::optional<std::string> compact(const Document& document)
{
    // Every text we write is ASCII but a session's frame text, which came
    // from outside; a text that is not UTF-8 makes the document unwritable.
    try {
        // Without arguments, dump writes no whitespace and throws on text that is not valid UTF-8.
        return document.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

nlohmann::json parse(std::string_view document)
{
    // The last argument turns exceptions off: broken JSON gives a discarded value, which is
    // neither an object nor an array, so the type checks of the decoders turn it into none.
    return nlohmann::json::parse(document.begin(), document.end(), nullptr, false);
}

// A key that is absent or null.
bool isMissing(const nlohmann::json& object, const char* key)
{
    const auto member = object.find(key);
    return member == object.end() || member->is_null();
}

// A track id: none for a number that is not a whole 64-bit value. The
// outer optional is empty when the value is no number at all.
std::optional<std::optional<std::int64_t>> trackID(const nlohmann::json& value)
{
    // The library counts unsigned numbers as integers too and parses a whole number without a
    // minus sign as unsigned. This branch therefore takes the signed ones, which always fit, and
    // leaves the others to the range check below.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return std::optional<std::int64_t>(value.get<std::int64_t>());
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        // 9223372036854775807 is kept; one more gives an empty id, though still a number, so the
        // document stays readable.
        if (number > static_cast<std::uint64_t>(INT64_MAX))
            return std::optional<std::int64_t>();
        return std::optional<std::int64_t>(static_cast<std::int64_t>(number));
    }
    // A whole number written as a fraction still counts: 2.0 gives 2, while 2.5 gives an empty id.
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 2^63 itself is one past the range.
        if (std::isfinite(number) && std::trunc(number) == number && number >= -9223372036854775808.0 && number < 9223372036854775808.0)
            return std::optional<std::int64_t>(static_cast<std::int64_t>(number));
        return std::optional<std::int64_t>();
    }
    return std::nullopt;
}

// The local files among the URL strings; none when an element is not a
// string or not URL text.
std::optional<std::vector<std::filesystem::path>> localFiles(const nlohmann::json& array)
{
    if (!array.is_array())
        return std::nullopt;
    std::vector<std::filesystem::path> files;
    for (const auto& element : array) {
        if (!element.is_string())
            return std::nullopt;
        auto reading = FileURL::read(element.get_ref<const std::string&>());
        if (reading.kind == FileURL::Kind::notAURL)
            return std::nullopt;
        // URL text of another scheme or host is passed over without failing the list, so the
        // result can be shorter than the array.
        if (reading.kind == FileURL::Kind::localFile)
            files.push_back(std::move(reading.path));
    }
    return files;
}

// Reads a state key by key. Only the position is required; an optional key that is absent or null
// leaves the field at the default of a fresh SavedMediaState, and one of the wrong type ends the
// reading with none. Unknown keys are ignored.
std::optional<SavedMediaState> stateFrom(const nlohmann::json& object)
{
    if (!object.is_object())
        return std::nullopt;
    SavedMediaState state;
    const auto position = object.find("position");
    if (position == object.end() || !position->is_number())
        return std::nullopt;
    const double positionValue = position->get<double>();
    // The type was settled above, so a bad value is replaced rather than refused: -5 reads as 0.
    state.position = std::isfinite(positionValue) && positionValue >= 0 ? positionValue : 0;
    if (!isMissing(object, "isAtEnd")) {
        const auto& isAtEnd = object.at("isAtEnd");
        if (!isAtEnd.is_boolean())
            return std::nullopt;
        state.isAtEnd = isAtEnd.get<bool>();
    }
    if (!isMissing(object, "preferredSpeed")) {
        const auto& speed = object.at("preferredSpeed");
        if (!speed.is_number())
            return std::nullopt;
        const double speedValue = speed.get<double>();
        state.preferredSpeed = std::isfinite(speedValue) && speedValue > 0 ? speedValue : 1;
    }
    // Pairs each key with a pointer to its field, so that the three tracks follow one rule.
    for (const auto& [key, field] : { std::pair { "audioTrackID", &SavedMediaState::audioTrackID },
             std::pair { "videoTrackID", &SavedMediaState::videoTrackID },
             std::pair { "subtitleTrackID", &SavedMediaState::subtitleTrackID } }) {
        if (isMissing(object, key))
            continue;
        const auto id = trackID(object.at(key));
        if (!id)
            return std::nullopt;
        // The outer optional is known to be filled here; the inner one may be empty and then
        // clears the track.
        state.*field = *id;
    }
    if (!isMissing(object, "subtitlesVisible")) {
        const auto& visible = object.at("subtitlesVisible");
        if (!visible.is_boolean())
            return std::nullopt;
        state.subtitlesVisible = visible.get<bool>();
    }
    if (!isMissing(object, "attachedSubtitleURLs")) {
        auto subtitles = localFiles(object.at("attachedSubtitleURLs"));
        if (!subtitles)
            return std::nullopt;
        state.attachedSubtitleURLs = std::move(*subtitles);
    }
    return state;
}

} // namespace

std::optional<std::string> encode(const SavedMediaState& state)
{
    const auto object = stateObject(state);
    return object ? compact(*object) : std::nullopt;
}

std::optional<std::string> encode(const SavedMediaSession& session)
{
    auto state = stateObject(session.mediaState);
    if (!state)
        return std::nullopt;
    Document object = Document::object();
    // Keys are written in the order they are added, because the document type is the ordered one.
    object["url"] = FileURL::text(session.url);
    object["mediaState"] = std::move(*state);
    object["windowFrame"] = session.windowFrame;
    return compact(object);
}

std::optional<std::string> encodeRecentDocuments(const std::vector<std::filesystem::path>& urls)
{
    Document array = Document::array();
    for (const auto& url : urls)
        array.push_back(FileURL::text(url));
    return compact(array);
}

std::optional<SavedMediaState> decodeMediaState(std::string_view document)
{
    return stateFrom(parse(document));
}

std::optional<SavedMediaSession> decodeMediaSession(std::string_view document)
{
    const auto object = parse(document);
    if (!object.is_object())
        return std::nullopt;
    const auto url = object.find("url");
    const auto state = object.find("mediaState");
    const auto frame = object.find("windowFrame");
    // All three keys are required. The frame is checked only for being a string; its text is
    // handed on unread.
    if (url == object.end() || state == object.end() || frame == object.end() || !url->is_string() || !frame->is_string())
        return std::nullopt;
    auto reading = FileURL::read(url->get_ref<const std::string&>());
    // Stricter than for a list: a session without a local file has nothing to open, so the whole
    // of it is none.
    if (reading.kind != FileURL::Kind::localFile)
        return std::nullopt;
    auto mediaState = stateFrom(*state);
    if (!mediaState)
        return std::nullopt;
    return SavedMediaSession { std::move(reading.path), std::move(*mediaState), frame->get<std::string>() };
}

std::optional<std::vector<std::filesystem::path>> decodeRecentDocuments(std::string_view document)
{
    return localFiles(parse(document));
}

} // namespace orvan::PersistenceDocuments
