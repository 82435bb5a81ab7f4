#pragma once

#include "Platform/Input/KeyModifierFlags.hpp"

#include <Qt>

#include <cstdint>
#include <optional>

class QKeyEvent;

namespace orvan {

// A key event as the key table reads it: the key's code, the modifier keys
// down with it and whether it is the system's repeat of a held key; and,
// for the trace, every modifier bit of the event (rawModifierFlags below).
struct PlatformKeyEvent {
    std::uint16_t keyCode = 0;
    KeyModifierFlags modifiers = KeyModifierFlags::none;
    bool isARepeat = false;
    std::uint32_t rawModifiers = 0;

    bool operator==(const PlatformKeyEvent&) const = default;
};

// The key table's codes are those of the keys' positions on an ANSI
// keyboard, whatever the layout prints on them: the key left of 2 is code
// 18 whether it types "1" or "&". An X keycode (the native scan code under
// xcb: the evdev code + 8) names such a position; without one (0, or a
// position the table has no code for, as on the offscreen platform or for
// a synthetic event) the Qt key stands in, read on the US layout.
namespace KeyCodes {

std::optional<std::uint16_t> fromX11Keycode(std::uint32_t keycode);
std::optional<std::uint16_t> fromQtKey(int key);
// The scan code first, then the Qt key.
std::optional<std::uint16_t> keyCode(std::uint32_t nativeScanCode, int key);

KeyModifierFlags modifierFlags(Qt::KeyboardModifiers modifiers);

// The modifier bits as trace records give them. Caps Lock and the keypad
// are among them, though no key rule ever reads either.
namespace RawModifier {
inline constexpr std::uint32_t capsLock = 0x10000;
inline constexpr std::uint32_t shift = 0x20000;
inline constexpr std::uint32_t control = 0x40000;
inline constexpr std::uint32_t option = 0x80000;
inline constexpr std::uint32_t command = 0x100000;
inline constexpr std::uint32_t numericPad = 0x200000;
} // namespace RawModifier
// Caps Lock only where the native modifiers are an X key state.
std::uint32_t rawModifierFlags(Qt::KeyboardModifiers modifiers, std::uint32_t nativeModifiers, bool nativeIsX11);
// The modifier that a modifier key is, none for any other key.
KeyModifierFlags modifierOfKey(int key);

// The event's code (none when neither its scan code nor its key names
// one), its modifiers and Qt's repeat mark. `usesScanCode` is false on a
// platform whose scan codes are not X keycodes.
std::optional<PlatformKeyEvent> event(const QKeyEvent& event, bool usesScanCode);

} // namespace KeyCodes

} // namespace orvan
