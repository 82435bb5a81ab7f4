/*
 * Turns the bytes of a policy document into a complete configuration or a described failure.
 * decodeConfiguration parses the text and hands a fresh record to a Reader, which fills it by
 * recursion: a record's `fields` calls back with a key and a member, the member's C++ type picks
 * the readMember and readValue overloads, and a nested record leads back to readObject. A false
 * result travels up through these calls while the path and reason wait in `failure`, and the
 * half-filled record is dropped.
 */
#include "Policy/AppPolicyDecoder.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace orvan::AppPolicy {
namespace {

using Json = nlohmann::json;

// 2^63: the first double past the signed 64-bit range; -2^63 is inside it.
constexpr double int64Bound = 9223372036854775808.0;

// Walks one document. Each read returns false once the document is rejected;
// the first rejection is the one described, since the `fields` lists stop at
// the first false.
class Reader {
public:
    // Set only by fail and never cleared, so one Reader serves one document.
    std::optional<std::string> failure;

    template <Record R>
    bool readObject(const Json& object, const std::string& path, R& record)
    {
        return R::fields(record, [&](std::string_view key, auto& field) {
            // The root has an empty path, so its keys get no leading dot: "playback", then
            // "playback.tracking" one level down.
            const std::string keyPath = path.empty() ? std::string(key) : path + "." + std::string(key);
            return readMember(object, std::string(key), keyPath, field);
        });
    }

private:
    bool fail(const std::string& path, std::string_view reason)
    {
        failure = path + ": " + std::string(reason);
        return false;
    }

    // Serves fields that are not optional; for std::optional fields the overload below is more
    // specialised and wins.
    template <class T>
    bool readMember(const Json& object, const std::string& key, const std::string& path, T& field)
    {
        const auto member = object.find(key);
        if (member == object.end()) {
            return fail(path, "required key is missing");
        }
        if (member->is_null()) {
            return fail(path, "required value is null");
        }
        return readValue(*member, path, field);
    }

    // Missing and null both mean absent; anything else must have the form.
    template <class T>
    bool readMember(const Json& object, const std::string& key, const std::string& path, std::optional<T>& field)
    {
        // Cleared first, so a default the record gave this field does not survive an absent key.
        field.reset();
        const auto member = object.find(key);
        if (member == object.end() || member->is_null()) {
            return true;
        }
        // On failure the field stays engaged with an unfinished value, which is acceptable only
        // because the whole configuration is then discarded.
        return readValue(*member, path, field.emplace());
    }

    bool readValue(const Json& value, const std::string& path, double& field)
    {
        if (!value.is_number()) {
            return fail(path, "expected a number");
        }
        // Whole numbers pass too: 2 is read as 2.0.
        field = value.get<double>();
        return true;
    }

    bool readValue(const Json& value, const std::string& path, std::int64_t& field)
    {
        // The parser keeps whole numbers above the signed range as unsigned.
        if (value.is_number_unsigned()) {
            const auto unsignedValue = value.get<std::uint64_t>();
            if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return fail(path, "expected a whole number within the 64-bit range");
            }
            field = static_cast<std::int64_t>(unsignedValue);
            return true;
        }
        // This test also holds for unsigned values, so the unsigned branch has to come first;
        // otherwise 9223372036854775808 would get here and turn negative.
        if (value.is_number_integer()) {
            field = value.get<std::int64_t>();
            return true;
        }
        // Forms such as 1e3 or 5.0 count as whole, 2.5 does not. A number too large for 64
        // unsigned bits also arrives here as a double and fails the bound.
        if (value.is_number_float()) {
            const double number = value.get<double>();
            const bool whole = std::isfinite(number) && std::trunc(number) == number;
            // The upper test includes equality because 2^63 itself does not fit, and converting an
            // out-of-range double to an integer is undefined behaviour.
            if (!whole || number < -int64Bound || number >= int64Bound) {
                return fail(path, "expected a whole number within the 64-bit range");
            }
            field = static_cast<std::int64_t>(number);
            return true;
        }
        return fail(path, "expected a whole number within the 64-bit range");
    }

    bool readValue(const Json& value, const std::string& path, bool& field)
    {
        if (!value.is_boolean()) {
            return fail(path, "expected true or false");
        }
        field = value.get<bool>();
        return true;
    }

    bool readValue(const Json& value, const std::string& path, NewMediaPlaybackPolicy& field)
    {
        if (!value.is_string()) {
            return fail(path, "expected \"play\" or \"inheritOutgoingState\"");
        }
        const auto& text = value.get_ref<const std::string&>();
        const auto policy = newMediaPlaybackPolicyFromString(text);
        if (!policy) {
            return fail(path, "unknown name \"" + text + "\"; expected \"play\" or \"inheritOutgoingState\"");
        }
        field = *policy;
        return true;
    }

    bool readValue(const Json& value, const std::string& path, ImmutableList<std::string>& field)
    {
        return readList(value, path, field, "expected a list of strings", [](const Json& element) {
            return element.is_string() ? std::optional(element.get<std::string>()) : std::nullopt;
        });
    }

    bool readValue(const Json& value, const std::string& path, ImmutableList<double>& field)
    {
        return readList(value, path, field, "expected a list of numbers", [](const Json& element) {
            return element.is_number() ? std::optional(element.get<double>()) : std::nullopt;
        });
    }

    template <Record R>
    bool readValue(const Json& value, const std::string& path, R& record)
    {
        if (!value.is_object()) {
            return fail(path, "expected an object");
        }
        return readObject(value, path, record);
    }

    // Converts every element or rejects the list: [1, "2"] fails as a list of numbers. The message
    // names the list's path, not the element's position, and is the same for a value that is no
    // array.
    template <class T, class Convert>
    bool readList(const Json& value, const std::string& path, ImmutableList<T>& field,
        std::string_view expectation, Convert convert)
    {
        if (!value.is_array()) {
            return fail(path, expectation);
        }
        // Collected aside so that `field` changes only once every element has converted; an empty
        // array gives an empty list.
        std::vector<T> elements;
        elements.reserve(value.size());
        for (const auto& element : value) {
            auto converted = convert(element);
            if (!converted) {
                return fail(path, expectation);
            }
            elements.push_back(std::move(*converted));
        }
        field = ImmutableList<T>(std::move(elements));
        return true;
    }
};

} // namespace

DecodeResult decodeConfiguration(std::string_view bytes)
{
    // The parser takes a NUL byte outside a string for the end of the text, so
    // a document followed by NUL and anything at all would load; JSON has no
    // place for a raw NUL anywhere.
    if (const auto nul = bytes.find('\0'); nul != std::string_view::npos) {
        return DecodeFailure { "not valid JSON: a NUL byte at offset " + std::to_string(nul) };
    }
    Json root;
    // The base exception type also covers numbers the parser refuses, such as 1e999, not only bad
    // syntax. Empty input ends here too.
    try {
        // Strict JSON: comments are not allowed, and the parser knows no trailing commas.
        root = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/true,
            /*ignore_comments=*/false);
    } catch (const Json::exception& error) {
        return DecodeFailure { std::string("not valid JSON: ") + error.what() };
    }
    // Without this test an array root would look like an object with its first required key
    // missing.
    if (!root.is_object()) {
        return DecodeFailure { "the root is not an object" };
    }

    Configuration configuration;
    Reader reader;
    if (!reader.readObject(root, std::string(), configuration)) {
        return DecodeFailure { reader.failure.value_or("rejected") };
    }
    return configuration;
}

} // namespace orvan::AppPolicy
