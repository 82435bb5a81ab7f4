/*
 * Writes trace records as JSON lines by hand and decodes them from values the JSON library has
 * parsed. Writing runs from appendLine through appendRecord to the payload and state writers,
 * which append to one string and share one finite flag; appendLine cuts the string back if a NaN
 * or infinity cleared it. Decoding runs through ObjectReader, which gathers failures in one flag,
 * so a decoder reads its fields first and decides at the end. The record's own keys are in
 * ascending order only because the calls are, so a new field must be put in its sorted place.
 */
#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceJson.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <concepts>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>

namespace orvan::PlaybackTraceJson {
namespace {

using json = nlohmann::json;

// 2^63 and 2^64 as doubles: the first doubles outside the integer ranges.
constexpr double signedLimit = 9223372036854775808.0;
constexpr double unsignedLimit = 18446744073709551616.0;

// Truncation leaves an infinity unchanged, so without the finiteness test it would count as whole.
// 3.0 passes; 3.5 and NaN do not.
bool isWhole(double number)
{
    return std::isfinite(number) && std::trunc(number) == number;
}

std::optional<double> readNumber(const json& value)
{
    if (!value.is_number())
        return std::nullopt;
    return value.get<double>();
}

// The library's parser stores 3 as unsigned, -3 as signed and 3.0 as floating point, so each form
// needs its own range check before the cast.
std::optional<std::int64_t> readSigned(const json& value)
{
    switch (value.type()) {
    case json::value_t::number_integer:
        return value.get<std::int64_t>();
    case json::value_t::number_unsigned: {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    case json::value_t::number_float: {
        const auto number = value.get<double>();
        // The bounds differ because -2^63 is a valid result and 2^63 is one past the largest. The
        // largest signed value has no double of its own and rounds to 2^63, so a comparison
        // against it would let 2^63 into an undefined cast.
        if (!isWhole(number) || number < -signedLimit || number >= signedLimit)
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    default:
        return std::nullopt;
    }
}

std::optional<std::uint64_t> readUnsigned(const json& value)
{
    switch (value.type()) {
    case json::value_t::number_unsigned:
        return value.get<std::uint64_t>();
    case json::value_t::number_integer: {
        const auto number = value.get<std::int64_t>();
        // Parsed text gives this type only to negative numbers, but a value built in code from a
        // signed integer may hold 5 here, which is accepted.
        if (number < 0)
            return std::nullopt;
        return static_cast<std::uint64_t>(number);
    }
    case json::value_t::number_float: {
        const auto number = value.get<double>();
        if (!isWhole(number) || number < 0 || number >= unsignedLimit)
            return std::nullopt;
        return static_cast<std::uint64_t>(number);
    }
    default:
        return std::nullopt;
    }
}

std::optional<bool> readBool(const json& value)
{
    if (!value.is_boolean())
        return std::nullopt;
    return value.get<bool>();
}

std::optional<std::string> readString(const json& value)
{
    if (!value.is_string())
        return std::nullopt;
    return value.get<std::string>();
}

// Reads the fields of one object. A required key that is missing, or any
// key present with the wrong type, spoils the whole object; an optional key
// may be missing or null.
class ObjectReader {
public:
    explicit ObjectReader(const json& object)
        : object_(object)
    {
    }

    // The result has the type the read function returns. An explicit null is handed to that
    // function, and the ones used here refuse it, so null counts as a wrong type; optional()
    // treats it as missing instead.
    template <class Read>
    auto required(const char* key, Read read) -> decltype(read(std::declval<const json&>()))
    {
        const auto found = object_.find(key);
        if (found == object_.end()) {
            valid_ = false;
            return std::nullopt;
        }
        auto value = read(*found);
        if (!value)
            valid_ = false;
        return value;
    }

    template <class Read>
    auto optional(const char* key, Read read) -> decltype(read(std::declval<const json&>()))
    {
        const auto found = object_.find(key);
        if (found == object_.end() || found->is_null())
            return std::nullopt;
        auto value = read(*found);
        if (!value)
            valid_ = false;
        return value;
    }

    bool valid() const { return valid_; }

private:
    // Borrowed, so the JSON object must outlive the reader.
    const json& object_;
    // Goes from true to false and never back, so one check after the last field covers them all.
    bool valid_ = true;
};

std::optional<PlaybackTraceCategory> readCategory(const json& value)
{
    if (!value.is_string())
        return std::nullopt;
    // The reference avoids a copy of the text; asking for it on a value that is not a string would
    // throw, hence the test above.
    return traceCategoryFromName(value.get_ref<const std::string&>());
}

std::optional<PlaybackTracePayload> readPayload(const json& value)
{
    if (!value.is_object())
        return std::nullopt;
    PlaybackTracePayload payload;
    for (const auto& [key, item] : value.items()) {
        // One array or nested object among the values fails the whole payload, and with it the
        // record. The library iterates its keys in ascending order, so each entry lands at the end
        // of the payload without shifting others.
        auto decoded = decodeValue(item);
        if (!decoded)
            return std::nullopt;
        payload.emplace(key, std::move(*decoded));
    }
    return payload;
}

} // namespace

namespace {

// Every number of a trace line is written here. Doubles take the shortest
// text that reads back to the same value, whole ones with ".0" and the
// exponent from 10^15 or below 10^-4, as the JSON library writes them.
void appendNumber(std::string& line, double number)
{
    std::array<char, 64> text {};
    // The conversion expects a finite number, which both callers test first. It writes no
    // terminator; the returned pointer marks the end of the text.
    const char* end = nlohmann::detail::to_chars(text.data(), text.data() + text.size(), number);
    line.append(text.data(), static_cast<std::size_t>(end - text.data()));
}

template <std::integral Integer>
void appendNumber(std::string& line, Integer number)
{
    // The longest 64-bit values, -9223372036854775808 and 18446744073709551615, take 20
    // characters, so the conversion cannot run out of room and its error code needs no check.
    std::array<char, 24> text {};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), number);
    line.append(text.data(), static_cast<std::size_t>(written.ptr - text.data()));
}

// Text that JSON carries as it is: printable ASCII without quotation mark or
// reverse solidus.
constexpr auto plainCharacters = [] {
    std::array<bool, 256> plain {};
    for (int character = 0x20; character < 0x7f; ++character)
        plain[static_cast<std::size_t>(character)] = character != '"' && character != '\\';
    return plain;
}();

bool needsNoEscape(std::string_view text)
{
    // Plain char may be signed, and a UTF-8 byte such as 0xC3 would then be a negative index; the
    // cast makes it 195, whose entry is false.
    return std::all_of(text.begin(), text.end(),
        [](char character) { return plainCharacters[static_cast<unsigned char>(character)]; });
}

void appendString(std::string& line, std::string_view text)
{
    if (!needsNoEscape(text)) {
        // Escapes, and text from file names that need not be valid UTF-8,
        // take the library's path: a replacement character keeps the record
        // instead of losing it.
        line += json(text).dump(-1, ' ', false, json::error_handler_t::replace);
        return;
    }
    line.push_back('"');
    line.append(text);
    line.push_back('"');
}

// Writes one JSON object member by member, in the order given, which is the
// ascending order of the key text; notices a double that is not finite.
class ObjectWriter {
public:
    ObjectWriter(std::string& line, bool& finite)
        : line_(line)
        , finite_(finite)
    {
        line_.push_back('{');
    }
    // The closing brace comes when the writer leaves its scope. A nested object therefore needs a
    // function or block of its own, as in appendPayload and appendSnapshot, so that it closes
    // before the parent's next member.
    ~ObjectWriter() { line_.push_back('}'); }
    // A copy would write a second closing brace when destroyed.
    ObjectWriter(const ObjectWriter&) = delete;
    ObjectWriter& operator=(const ObjectWriter&) = delete;

    // Starts a member; its value follows.
    std::string& key(std::string_view name)
    {
        if (!empty_)
            line_.push_back(',');
        empty_ = false;
        appendString(line_, name);
        line_.push_back(':');
        return line_;
    }
    // The same for the record's own field names, which need no escapes.
    std::string& field(std::string_view name)
    {
        line_.append(empty_ ? "\"" : ",\"");
        empty_ = false;
        line_.append(name);
        line_.append("\":");
        return line_;
    }
    // Text must arrive as a std::string or string_view: a bare literal would prefer the bool
    // overload and be written as true.
    void put(std::string_view name, std::string_view text) { appendString(field(name), text); }
    void put(std::string_view name, bool flag) { field(name).append(flag ? "true" : "false"); }
    void put(std::string_view name, double number)
    {
        if (!std::isfinite(number)) {
            finite_ = false;
            return;
        }
        appendNumber(field(name), number);
    }
    // bool is an integral type too; the constraint leaves flags to the overload that writes true
    // or false.
    template <std::integral Integer>
    requires(!std::same_as<Integer, bool>) void put(std::string_view name, Integer number)
    {
        appendNumber(field(name), number);
    }
    // An absent value leaves the key out.
    template <class Value>
    void put(std::string_view name, const std::optional<Value>& value)
    {
        if (value)
            put(name, *value);
    }

private:
    std::string& line_;
    // Shared with the nested writers and appendLine; a writer may clear it but does not set it
    // again.
    bool& finite_;
    bool empty_ = true;
};

void appendValue(std::string& line, const PlaybackTraceValue& value, bool& finite)
{
    std::visit(
        [&](const auto& content) {
            using Content = std::decay_t<decltype(content)>;
            if constexpr (std::is_same_v<Content, PlaybackTraceValue::Null>) {
                line.append("null");
            } else if constexpr (std::is_same_v<Content, bool>) {
                line.append(content ? "true" : "false");
            } else if constexpr (std::is_same_v<Content, std::string>) {
                appendString(line, content);
            } else if constexpr (std::is_same_v<Content, double>) {
                // The key and its colon are already in the line, so a number skipped here leaves
                // broken JSON behind; appendLine must drop the whole record.
                if (std::isfinite(content))
                    appendNumber(line, content);
                else
                    finite = false;
            } else {
                // Whatever kind is left is written as a number, so a new kind of value needs its
                // own branch above.
                appendNumber(line, content);
            }
        },
        value.storage());
}

void appendSnapshot(std::string& line, const PlaybackTraceStateSnapshot& snapshot, bool& finite)
{
    ObjectWriter object(line, finite);
    object.put("atEnd", snapshot.atEnd);
    object.put("direction", snapshot.direction);
    object.put("duration", snapshot.duration);
    object.put("effectiveRate", snapshot.effectiveRate);
    object.put("expectedPlaying", snapshot.expectedPlaying);
    object.put("hasMedia", snapshot.hasMedia);
    object.put("paused", snapshot.paused);
    object.put("position", snapshot.position);
    object.put("speed", snapshot.speed);
    object.put("trackingRate", snapshot.trackingRate);
}

// Payload keys are free text and go through key(), which escapes them, not through field(). An
// empty payload still gives {}, which decodeRecord needs because it requires the key.
void appendPayload(std::string& line, const PlaybackTracePayload& payload, bool& finite)
{
    ObjectWriter object(line, finite);
    // The map's order is the ascending order of the key text.
    for (const auto& [key, value] : payload)
        appendValue(object.key(key), value, finite);
}

void appendRecord(std::string& line, const PlaybackTraceRecord& record, std::string_view sessionID, bool& finite)
{
    ObjectWriter object(line, finite);
    object.put("category", traceCategoryName(record.category));
    object.put("generationID", record.generationID);
    object.put("monotonicTime", record.monotonicTime);
    object.put("name", record.name);
    object.put("operationID", record.operationID);
    appendPayload(object.field("payload"), record.payload, finite);
    object.put("position", record.position);
    object.put("publicationSerial", record.publicationSerial);
    // Ascending means byte order, capitals first: requestID precedes requestedPosition because "I"
    // is 0x49 and "e" is 0x65.
    object.put("requestID", record.requestID);
    object.put("requestedPosition", record.requestedPosition);
    object.put("scenarioStep", record.scenarioStep);
    object.put("schema", record.schema);
    object.put("sequence", record.sequence);
    object.put("sessionID", sessionID);
    object.put("stablePosition", record.stablePosition);
    if (record.state)
        appendSnapshot(object.field("state"), *record.state, finite);
}

} // namespace

bool appendLine(std::string& line, const PlaybackTraceRecord& record)
{
    return appendLine(line, record, record.sessionID);
}

bool appendLine(std::string& line, const PlaybackTraceRecord& record, std::string_view sessionID)
{
    const auto start = line.size();
    bool finite = true;
    appendRecord(line, record, sessionID, finite);
    if (!finite) {
        // The string may already hold earlier lines. If it was 120 characters long on entry, it is
        // cut back to 120 and those lines stay.
        line.resize(start);
        return false;
    }
    line.push_back('\n');
    return true;
}

std::optional<PlaybackTraceValue> decodeValue(const json& value)
{
    switch (value.type()) {
    case json::value_t::null:
        return PlaybackTraceValue::null();
    case json::value_t::boolean:
        return PlaybackTraceValue(value.get<bool>());
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
        // Integers are tried first, so a double 3.0 comes back from a file as the integer 3. What
        // does not fit, such as 0.5 or 9223372036854775808, becomes a double.
        if (auto integer = readSigned(value))
            return PlaybackTraceValue(*integer);
        return PlaybackTraceValue(value.get<double>());
    case json::value_t::string:
        return PlaybackTraceValue(value.get<std::string>());
    default:
        return std::nullopt;
    }
}

std::optional<PlaybackTraceStateSnapshot> decodeSnapshot(const json& value)
{
    if (!value.is_object())
        return std::nullopt;
    ObjectReader reader(value);
    PlaybackTraceStateSnapshot snapshot;
    // The fallback values only keep the assignments simple: a failed required read also clears the
    // reader's flag, and the snapshot is then discarded.
    snapshot.hasMedia = reader.required("hasMedia", readBool).value_or(false);
    snapshot.paused = reader.required("paused", readBool).value_or(false);
    snapshot.atEnd = reader.required("atEnd", readBool).value_or(false);
    snapshot.expectedPlaying = reader.optional("expectedPlaying", readBool);
    snapshot.position = reader.required("position", readNumber).value_or(0);
    snapshot.duration = reader.required("duration", readNumber).value_or(0);
    snapshot.speed = reader.required("speed", readNumber).value_or(0);
    snapshot.effectiveRate = reader.required("effectiveRate", readNumber).value_or(0);
    snapshot.direction = reader.required("direction", readString).value_or("");
    snapshot.trackingRate = reader.optional("trackingRate", readNumber);
    if (!reader.valid())
        return std::nullopt;
    return snapshot;
}

std::optional<PlaybackTraceRecord> decodeRecord(const json& value)
{
    if (!value.is_object())
        return std::nullopt;
    // Keys that are not asked for are ignored, so a record with extra fields still decodes.
    ObjectReader reader(value);
    PlaybackTraceRecord record;
    record.schema = reader.required("schema", readSigned).value_or(0);
    record.sessionID = reader.required("sessionID", readString).value_or("");
    record.sequence = reader.required("sequence", readUnsigned).value_or(0);
    record.monotonicTime = reader.required("monotonicTime", readNumber).value_or(0);
    record.category = reader.required("category", readCategory).value_or(PlaybackTraceCategory::session);
    record.name = reader.required("name", readString).value_or("");
    record.operationID = reader.optional("operationID", readUnsigned);
    record.requestID = reader.optional("requestID", readUnsigned);
    record.generationID = reader.optional("generationID", readUnsigned);
    record.scenarioStep = reader.optional("scenarioStep", readSigned);
    record.position = reader.optional("position", readNumber);
    record.requestedPosition = reader.optional("requestedPosition", readNumber);
    record.stablePosition = reader.optional("stablePosition", readNumber);
    record.publicationSerial = reader.optional("publicationSerial", readUnsigned);
    // A missing or null state is fine, but a malformed one rejects the whole record, not just the
    // state.
    record.state = reader.optional("state", decodeSnapshot);
    record.payload = reader.required("payload", readPayload).value_or(PlaybackTracePayload {});
    if (!reader.valid())
        return std::nullopt;
    return record;
}

} // namespace orvan::PlaybackTraceJson
