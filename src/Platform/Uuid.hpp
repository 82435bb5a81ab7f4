#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvan {

// A 128-bit universally unique identifier. The all-zero value is what a
// default Uuid holds; random() makes version 4 identifiers.
class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    constexpr Uuid() = default;
    constexpr explicit Uuid(const Bytes& bytes)
        : bytes_(bytes)
    {
    }

    // A fresh random (version 4, RFC 4122 variant) identifier from the
    // operating system's random source.
    static Uuid random();

    // Reads the 36-character hyphenated form, in either case; absent for
    // anything else.
    static std::optional<Uuid> fromString(std::string_view text);

    const Bytes& bytes() const { return bytes_; }
    // Lower-case, 36 characters: "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx".
    std::string toString() const;

    constexpr bool operator==(const Uuid&) const = default;

private:
    Bytes bytes_ {};
};

} // namespace orvan

template <>
struct std::hash<orvan::Uuid> {
    std::size_t operator()(const orvan::Uuid& uuid) const noexcept;
};
