/*
 * Converts trace records, their state snapshots and their payload values to JSON and back.
 * Encoding gathers fields in an ObjectWriter, decoding takes them from an ObjectReader; both
 * remember a failure and report it once at the end, so a caller gets a whole object or nothing.
 * The small read functions are strict about type and are passed to the reader as the rule for one
 * field. Keys written here have to match those read further down.
 */
#include "Diagnostics/Trace/PlaybackTraceJson.hpp"

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

namespace orvan::PlaybackTraceJson {
namespace {

using json = nlohmann::json;

// 2^63 and 2^64 as doubles: the first doubles outside the integer ranges.
constexpr double signedLimit = 9223372036854775808.0;
// Needed because the largest 64-bit integers have no exact double: converted, they round up to
// these limits, and a "not greater than" test would let the limit itself through.
constexpr double unsignedLimit = 18446744073709551616.0;

// The finite test matters: truncating an infinity gives the same infinity, which would pass as
// whole.
bool isWhole(double number)
{
    return std::isfinite(number) && std::trunc(number) == number;
}

// Collects the encoding of one object and notices a non-finite double.
class ObjectWriter {
public:
    // JSON has no form for NaN or infinity, and the library would print null in their place. The
    // value is still stored, but finish then withholds the whole object.
    void number(const char* key, double value)
    {
        if (!std::isfinite(value))
            finite_ = false;
        object_[key] = value;
    }
    // An absent value leaves its key out instead of writing null. Floating-point values go through
    // number for the finite check; integers need none.
    template <class Value>
    void optionalNumber(const char* key, const std::optional<Value>& value)
    {
        if (!value)
            return;
        if constexpr (std::is_floating_point_v<Value>)
            number(key, *value);
        else
            object_[key] = *value;
    }
    void put(const char* key, json value) { object_[key] = std::move(value); }
    // For a nested part that could not be encoded: it spoils the enclosing object just as a
    // non-finite number of its own would.
    void fail() { finite_ = false; }

    // Moves the object out, so a writer is good for one call.
    std::optional<json> finish()
    {
        if (!finite_)
            return std::nullopt;
        return std::move(object_);
    }

private:
    json object_ = json::object();
    bool finite_ = true;
};

// Accepts integers as well as fractions, so a position written as 12 reads as 12.0. Integers
// beyond 2^53 may lose their last digits in the conversion.
std::optional<double> readNumber(const json& value)
{
    if (!value.is_number())
        return std::nullopt;
    return value.get<double>();
}

// The library keeps signed, unsigned and floating numbers apart, so each is checked in its own
// way. 3 and 3.0 both give 3, while 3.5 and the unsigned 9223372036854775808 give nothing.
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
        // The bounds differ on purpose: -2^63 fits a signed 64-bit integer, 2^63 does not. The
        // test has to precede the cast, which is undefined for a double out of range.
        if (!isWhole(number) || number < -signedLimit || number >= signedLimit)
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    default:
        return std::nullopt;
    }
}

// Mirrors readSigned for counters and identifiers: 7 and 7.0 give 7, while -1, 7.5 and 2^64 give
// nothing. Above 2^63 - 1 only this function still reads a whole number.
std::optional<std::uint64_t> readUnsigned(const json& value)
{
    switch (value.type()) {
    case json::value_t::number_unsigned:
        return value.get<std::uint64_t>();
    case json::value_t::number_integer: {
        const auto number = value.get<std::int64_t>();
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
    // Holds a reference, so the JSON object has to outlive the reader.
    explicit ObjectReader(const json& object)
        : object_(object)
    {
    }

    // Returns the same optional type as the read function. A null under a required key fails as a
    // wrong type, since none of the read functions used here accepts null.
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

    // An absent result has two meanings: a missing or null key leaves the reader valid, a value
    // the read function rejects does not. Only valid tells them apart.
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
    const json& object_;
    bool valid_ = true;
};

// Looks the name up through a reference, without copying the string.
std::optional<PlaybackTraceCategory> readCategory(const json& value)
{
    if (!value.is_string())
        return std::nullopt;
    return traceCategoryFromName(value.get_ref<const std::string&>());
}

// One array or object among the items fails the entire payload, rather than dropping that key
// unnoticed.
std::optional<PlaybackTracePayload> readPayload(const json& value)
{
    if (!value.is_object())
        return std::nullopt;
    PlaybackTracePayload payload;
    for (const auto& [key, item] : value.items()) {
        auto decoded = decodeValue(item);
        if (!decoded)
            return std::nullopt;
        payload.emplace(key, std::move(*decoded));
    }
    return payload;
}

} // namespace

// Only the double branch can fail; the last branch takes the remaining kinds as they are.
std::optional<json> encode(const PlaybackTraceValue& value)
{
    return std::visit(
        [](const auto& content) -> std::optional<json> {
            using Content = std::decay_t<decltype(content)>;
            if constexpr (std::is_same_v<Content, PlaybackTraceValue::Null>) {
                return json(nullptr);
            } else if constexpr (std::is_same_v<Content, double>) {
                if (!std::isfinite(content))
                    return std::nullopt;
                return json(content);
            } else {
                return json(content);
            }
        },
        value.storage());
}

// expectedPlaying and trackingRate are left out when absent, which decodeSnapshot reads back as
// absent. The other fields are written in every case because it requires them.
std::optional<json> encode(const PlaybackTraceStateSnapshot& snapshot)
{
    ObjectWriter writer;
    writer.put("hasMedia", snapshot.hasMedia);
    writer.put("paused", snapshot.paused);
    writer.put("atEnd", snapshot.atEnd);
    if (snapshot.expectedPlaying)
        writer.put("expectedPlaying", *snapshot.expectedPlaying);
    writer.number("position", snapshot.position);
    writer.number("duration", snapshot.duration);
    writer.number("speed", snapshot.speed);
    writer.number("effectiveRate", snapshot.effectiveRate);
    writer.put("direction", snapshot.direction);
    writer.optionalNumber("trackingRate", snapshot.trackingRate);
    return writer.finish();
}

std::optional<json> encode(const PlaybackTraceRecord& record)
{
    ObjectWriter writer;
    writer.put("schema", record.schema);
    writer.put("sessionID", record.sessionID);
    writer.put("sequence", record.sequence);
    writer.number("monotonicTime", record.monotonicTime);
    writer.put("category", std::string(traceCategoryName(record.category)));
    writer.put("name", record.name);
    writer.optionalNumber("operationID", record.operationID);
    writer.optionalNumber("requestID", record.requestID);
    writer.optionalNumber("generationID", record.generationID);
    writer.optionalNumber("scenarioStep", record.scenarioStep);
    writer.optionalNumber("position", record.position);
    writer.optionalNumber("requestedPosition", record.requestedPosition);
    writer.optionalNumber("stablePosition", record.stablePosition);
    writer.optionalNumber("publicationSerial", record.publicationSerial);
    // A state that cannot be encoded fails the record; leaving it out would read as a record made
    // without one.
    if (record.state) {
        if (auto state = encode(*record.state))
            writer.put("state", std::move(*state));
        else
            writer.fail();
    }
    // Starts as an empty object, not null, and is written even without entries, because
    // decodeRecord requires an object under this key.
    json payload = json::object();
    for (const auto& [key, value] : record.payload) {
        if (auto encoded = encode(value))
            payload[key] = std::move(*encoded);
        else
            writer.fail();
    }
    writer.put("payload", std::move(payload));
    return writer.finish();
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
        // The integer form is tried first, so a double 3.0 comes back as the integer 3. 2.5, 1e300
        // and unsigned values above 2^63 - 1 fall through and become doubles.
        if (auto integer = readSigned(value))
            return PlaybackTraceValue(*integer);
        return PlaybackTraceValue(value.get<double>());
    case json::value_t::string:
        return PlaybackTraceValue(value.get<std::string>());
    default:
        return std::nullopt;
    }
}

// The fallbacks in value_or only let reading run on to the end; valid then discards the snapshot
// if one of them stood in for a required field. Keys not asked for are ignored.
std::optional<PlaybackTraceStateSnapshot> decodeSnapshot(const json& value)
{
    if (!value.is_object())
        return std::nullopt;
    ObjectReader reader(value);
    PlaybackTraceStateSnapshot snapshot;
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

// Works like decodeSnapshot, with fallbacks that never leave the function for a missing or
// mistyped required field. The schema number is read but not compared here, so telling versions
// apart is up to the caller.
std::optional<PlaybackTraceRecord> decodeRecord(const json& value)
{
    if (!value.is_object())
        return std::nullopt;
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
    // A snapshot that is present but malformed spoils the record; a missing or null one is simply
    // absent.
    record.state = reader.optional("state", decodeSnapshot);
    record.payload = reader.required("payload", readPayload).value_or(PlaybackTracePayload {});
    if (!reader.valid())
        return std::nullopt;
    return record;
}

} // namespace orvan::PlaybackTraceJson
