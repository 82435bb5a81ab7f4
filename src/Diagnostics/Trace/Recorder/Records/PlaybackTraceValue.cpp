/*
 * Typed reads of the stored variant: each accessor returns nothing when the value holds another
 * alternative, so a caller can tell a wrong type from a value. Only numbers cross over: an integer
 * also reads as a double and, when not negative, as unsigned.
 */
#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceValue.hpp"

namespace orvan {

std::optional<std::string> PlaybackTraceValue::asString() const
{
    if (const auto* text = std::get_if<std::string>(&storage_))
        return *text;
    return std::nullopt;
}

std::optional<double> PlaybackTraceValue::asDouble() const
{
    if (const auto* number = std::get_if<double>(&storage_))
        return *number;
    // Beyond 2^53 this rounds to a neighbouring double: 9007199254740993 reads as
    // 9007199254740992.
    if (const auto* integer = std::get_if<std::int64_t>(&storage_))
        return static_cast<double>(*integer);
    return std::nullopt;
}

std::optional<std::int64_t> PlaybackTraceValue::asInteger() const
{
    if (const auto* integer = std::get_if<std::int64_t>(&storage_))
        return *integer;
    return std::nullopt;
}

std::optional<std::uint64_t> PlaybackTraceValue::asUInt64() const
{
    if (const auto* integer = std::get_if<std::int64_t>(&storage_); integer && *integer >= 0)
        return static_cast<std::uint64_t>(*integer);
    return std::nullopt;
}

std::optional<bool> PlaybackTraceValue::asBool() const
{
    if (const auto* flag = std::get_if<bool>(&storage_))
        return *flag;
    return std::nullopt;
}

} // namespace orvan
