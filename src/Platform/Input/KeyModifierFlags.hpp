#pragma once

#include <cstdint>

namespace orvan {

// The modifier keys as the key table names them. On this desktop Command is
// Ctrl, Option is Alt and Control is Meta (the Super key), so Control-D is
// Meta+D.
enum class KeyModifierFlags : std::uint8_t {
    none = 0,
    shift = 1 << 0,
    control = 1 << 1,
    option = 1 << 2,
    command = 1 << 3,
};

constexpr KeyModifierFlags operator|(KeyModifierFlags a, KeyModifierFlags b)
{
    return static_cast<KeyModifierFlags>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}

constexpr KeyModifierFlags operator&(KeyModifierFlags a, KeyModifierFlags b)
{
    return static_cast<KeyModifierFlags>(static_cast<std::uint8_t>(a) & static_cast<std::uint8_t>(b));
}

constexpr KeyModifierFlags operator~(KeyModifierFlags a)
{
    return static_cast<KeyModifierFlags>(~static_cast<std::uint8_t>(a) & 0x0f);
}

// Whether every flag of `flag` is among `flags`.
constexpr bool contains(KeyModifierFlags flags, KeyModifierFlags flag)
{
    return flag != KeyModifierFlags::none && (flags & flag) == flag;
}

} // namespace orvan
