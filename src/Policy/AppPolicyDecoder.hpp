#pragma once

#include "Policy/AppPolicyConfiguration.hpp"

#include <string>
#include <string_view>
#include <variant>

namespace orvan::AppPolicy {

// Why a document was rejected, naming the key by its path
// ("playback.tracking.speeds: expected a list of numbers"). It only reaches the log.
struct DecodeFailure {
    std::string description;

    bool operator==(const DecodeFailure&) const = default;
};

using DecodeResult = std::variant<Configuration, DecodeFailure>;

// Reads a whole policy document. The result is a complete configuration or a
// failure, never a partly read one: the first key that is missing, null or of
// the wrong form rejects the document. Keys it does not know are ignored, and
// no value is checked against a range.
DecodeResult decodeConfiguration(std::string_view bytes);

} // namespace orvan::AppPolicy
