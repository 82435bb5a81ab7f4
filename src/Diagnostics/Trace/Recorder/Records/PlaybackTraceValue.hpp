#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace orvan {

// One payload value of a trace record, written as a bare JSON value.
class PlaybackTraceValue final {
public:
    struct Null {
        bool operator==(const Null&) const = default;
    };
    // Alternatives in their fixed order: string, double, integer, boolean, null.
    using Storage = std::variant<std::string, double, std::int64_t, bool, Null>;

    PlaybackTraceValue()
        : storage_(Null {})
    {
    }
    PlaybackTraceValue(std::string text)
        : storage_(std::move(text))
    {
    }
    PlaybackTraceValue(std::string_view text)
        : storage_(std::string(text))
    {
    }
    PlaybackTraceValue(const char* text)
        : storage_(std::string(text ? text : ""))
    {
    }
    PlaybackTraceValue(double number)
        : storage_(number)
    {
    }
    PlaybackTraceValue(bool flag)
        : storage_(flag)
    {
    }

    // Any integer becomes an `integer`. Unsigned values past the signed range
    // (serials, generations) clamp to its top instead of wrapping negative.
    template <std::integral Integer>
    requires(!std::same_as<Integer, bool>)
        PlaybackTraceValue(Integer number)
        : storage_(clampToSigned(number))
    {
    }

    static PlaybackTraceValue null() { return PlaybackTraceValue(); }

    const Storage& storage() const { return storage_; }
    bool isString() const { return std::holds_alternative<std::string>(storage_); }
    bool isDouble() const { return std::holds_alternative<double>(storage_); }
    bool isInteger() const { return std::holds_alternative<std::int64_t>(storage_); }
    bool isBoolean() const { return std::holds_alternative<bool>(storage_); }
    bool isNull() const { return std::holds_alternative<Null>(storage_); }

    std::optional<std::string> asString() const;
    // A `double`, or an `integer` converted to double.
    std::optional<double> asDouble() const;
    std::optional<std::int64_t> asInteger() const;
    // An `integer` of zero or more; a whole `double` does not count.
    std::optional<std::uint64_t> asUInt64() const;
    std::optional<bool> asBool() const;

    // Same alternative and equal contents: an `integer` never equals a
    // `double`, and a NaN equals nothing.
    bool operator==(const PlaybackTraceValue&) const = default;

private:
    template <class Integer>
    static std::int64_t clampToSigned(Integer number)
    {
        constexpr auto top = std::numeric_limits<std::int64_t>::max();
        if constexpr (std::is_unsigned_v<Integer>) {
            if (static_cast<std::uint64_t>(number) > static_cast<std::uint64_t>(top))
                return top;
        }
        return static_cast<std::int64_t>(number);
    }

    Storage storage_;
};

// The value, or `null` when it is absent.
template <class Value>
PlaybackTraceValue traceValueOrNull(const std::optional<Value>& value)
{
    return value ? PlaybackTraceValue(*value) : PlaybackTraceValue::null();
}

} // namespace orvan
