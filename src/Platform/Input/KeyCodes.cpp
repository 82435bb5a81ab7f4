#include "Platform/Input/KeyCodes.hpp"

#include <QKeyEvent>

#include <utility>

namespace orvan::KeyCodes {

namespace {

// Linux input event codes (those of the X keycodes less 8) and the ANSI
// key code of the same position.
constexpr std::pair<std::uint16_t, std::uint16_t> evdevPositions[] = {
    { 1, 53 }, // Escape
    { 2, 18 }, { 3, 19 }, { 4, 20 }, { 5, 21 }, { 6, 23 }, { 7, 22 }, { 8, 26 }, { 9, 28 }, { 10, 25 },
    { 11, 29 }, // 1 … 9, 0
    { 12, 27 }, // minus
    { 13, 24 }, // equals
    { 14, 51 }, // backspace
    { 15, 48 }, // tab
    { 16, 12 }, { 17, 13 }, { 18, 14 }, { 19, 15 }, { 20, 17 }, { 21, 16 }, { 22, 32 }, { 23, 34 }, { 24, 31 },
    { 25, 35 }, // Q W E R T Y U I O P
    { 26, 33 }, { 27, 30 }, // brackets
    { 28, 36 }, // return
    { 29, 55 }, // left Ctrl: Command
    { 30, 0 }, { 31, 1 }, { 32, 2 }, { 33, 3 }, { 34, 5 }, { 35, 4 }, { 36, 38 }, { 37, 40 }, { 38, 37 }, // A … L
    { 39, 41 }, // semicolon
    { 40, 39 }, // quote
    { 41, 50 }, // grave
    { 42, 56 }, // left Shift
    { 43, 42 }, // backslash
    { 44, 6 }, { 45, 7 }, { 46, 8 }, { 47, 9 }, { 48, 11 }, { 49, 45 }, { 50, 46 }, // Z X C V B N M
    { 51, 43 }, // comma
    { 52, 47 }, // period
    { 53, 44 }, // slash
    { 54, 60 }, // right Shift
    { 56, 58 }, // left Alt: Option
    { 57, 49 }, // space
    { 58, 57 }, // caps lock
    { 59, 122 }, { 60, 120 }, { 61, 99 }, { 62, 118 }, { 63, 96 }, { 64, 97 }, { 65, 98 }, { 66, 100 },
    { 67, 101 }, { 68, 109 }, { 87, 103 }, { 88, 111 }, // F1 … F12
    { 97, 54 }, // right Ctrl: Command
    { 100, 61 }, // right Alt: Option
    { 102, 115 }, // Home
    { 103, 126 }, // Up
    { 104, 116 }, // Page Up
    { 105, 123 }, // Left
    { 106, 124 }, // Right
    { 107, 119 }, // End
    { 108, 125 }, // Down
    { 109, 121 }, // Page Down
    { 111, 117 }, // Delete
    { 125, 59 }, // left Super: Control
    { 126, 62 }, // right Super: Control
};

// Qt keys and the ANSI position that types them on the US layout, shifted
// symbols included (Shift with comma is "<").
constexpr std::pair<int, std::uint16_t> qtKeyPositions[] = {
    { Qt::Key_A, 0 },
    { Qt::Key_S, 1 },
    { Qt::Key_D, 2 },
    { Qt::Key_F, 3 },
    { Qt::Key_H, 4 },
    { Qt::Key_G, 5 },
    { Qt::Key_Z, 6 },
    { Qt::Key_X, 7 },
    { Qt::Key_C, 8 },
    { Qt::Key_V, 9 },
    { Qt::Key_B, 11 },
    { Qt::Key_Q, 12 },
    { Qt::Key_W, 13 },
    { Qt::Key_E, 14 },
    { Qt::Key_R, 15 },
    { Qt::Key_Y, 16 },
    { Qt::Key_T, 17 },
    { Qt::Key_O, 31 },
    { Qt::Key_U, 32 },
    { Qt::Key_I, 34 },
    { Qt::Key_P, 35 },
    { Qt::Key_L, 37 },
    { Qt::Key_J, 38 },
    { Qt::Key_K, 40 },
    { Qt::Key_N, 45 },
    { Qt::Key_M, 46 },
    { Qt::Key_1, 18 },
    { Qt::Key_Exclam, 18 },
    { Qt::Key_2, 19 },
    { Qt::Key_At, 19 },
    { Qt::Key_3, 20 },
    { Qt::Key_NumberSign, 20 },
    { Qt::Key_4, 21 },
    { Qt::Key_Dollar, 21 },
    { Qt::Key_5, 23 },
    { Qt::Key_Percent, 23 },
    { Qt::Key_6, 22 },
    { Qt::Key_AsciiCircum, 22 },
    { Qt::Key_7, 26 },
    { Qt::Key_Ampersand, 26 },
    { Qt::Key_8, 28 },
    { Qt::Key_Asterisk, 28 },
    { Qt::Key_9, 25 },
    { Qt::Key_ParenLeft, 25 },
    { Qt::Key_0, 29 },
    { Qt::Key_ParenRight, 29 },
    { Qt::Key_Minus, 27 },
    { Qt::Key_Underscore, 27 },
    { Qt::Key_Equal, 24 },
    { Qt::Key_Plus, 24 },
    { Qt::Key_Comma, 43 },
    { Qt::Key_Less, 43 },
    { Qt::Key_Period, 47 },
    { Qt::Key_Greater, 47 },
    { Qt::Key_Space, 49 },
    { Qt::Key_Escape, 53 },
    { Qt::Key_Home, 115 },
    { Qt::Key_End, 119 },
    { Qt::Key_Left, 123 },
    { Qt::Key_Right, 124 },
    { Qt::Key_Down, 125 },
    { Qt::Key_Up, 126 },
    { Qt::Key_Return, 36 },
    { Qt::Key_Tab, 48 },
};

// X keycodes are the evdev codes moved up by 8.
constexpr std::uint32_t x11KeycodeOffset = 8;

} // namespace

std::optional<std::uint16_t> fromX11Keycode(std::uint32_t keycode)
{
    if (keycode < x11KeycodeOffset)
        return std::nullopt;
    for (const auto& [evdev, code] : evdevPositions) {
        if (evdev == keycode - x11KeycodeOffset)
            return code;
    }
    return std::nullopt;
}

std::optional<std::uint16_t> fromQtKey(int key)
{
    for (const auto& [qtKey, code] : qtKeyPositions) {
        if (qtKey == key)
            return code;
    }
    return std::nullopt;
}

std::optional<std::uint16_t> keyCode(std::uint32_t nativeScanCode, int key)
{
    if (const auto positioned = fromX11Keycode(nativeScanCode))
        return positioned;
    return fromQtKey(key);
}

KeyModifierFlags modifierFlags(Qt::KeyboardModifiers modifiers)
{
    KeyModifierFlags flags = KeyModifierFlags::none;
    if (modifiers.testFlag(Qt::ShiftModifier))
        flags = flags | KeyModifierFlags::shift;
    if (modifiers.testFlag(Qt::ControlModifier))
        flags = flags | KeyModifierFlags::command;
    if (modifiers.testFlag(Qt::AltModifier))
        flags = flags | KeyModifierFlags::option;
    if (modifiers.testFlag(Qt::MetaModifier))
        flags = flags | KeyModifierFlags::control;
    return flags;
}

std::uint32_t rawModifierFlags(Qt::KeyboardModifiers modifiers, std::uint32_t nativeModifiers, bool nativeIsX11)
{
    // Xlib's LockMask, without Xlib's macros.
    constexpr std::uint32_t x11LockMask = 1U << 1;
    std::uint32_t flags = 0;
    if (modifiers.testFlag(Qt::ShiftModifier))
        flags |= RawModifier::shift;
    if (modifiers.testFlag(Qt::MetaModifier))
        flags |= RawModifier::control;
    if (modifiers.testFlag(Qt::AltModifier))
        flags |= RawModifier::option;
    if (modifiers.testFlag(Qt::ControlModifier))
        flags |= RawModifier::command;
    if (modifiers.testFlag(Qt::KeypadModifier))
        flags |= RawModifier::numericPad;
    if (nativeIsX11 && (nativeModifiers & x11LockMask) != 0)
        flags |= RawModifier::capsLock;
    return flags;
}

KeyModifierFlags modifierOfKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
        return KeyModifierFlags::shift;
    case Qt::Key_Control:
        return KeyModifierFlags::command;
    case Qt::Key_Alt:
        return KeyModifierFlags::option;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return KeyModifierFlags::control;
    default:
        return KeyModifierFlags::none;
    }
}

std::optional<PlatformKeyEvent> event(const QKeyEvent& event, bool usesScanCode)
{
    const auto code = keyCode(usesScanCode ? event.nativeScanCode() : 0, event.key());
    if (!code)
        return std::nullopt;
    return PlatformKeyEvent { *code, modifierFlags(event.modifiers()), event.isAutoRepeat(),
        rawModifierFlags(event.modifiers(), event.nativeModifiers(), usesScanCode) };
}

} // namespace orvan::KeyCodes
