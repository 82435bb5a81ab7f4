#pragma once

#include "Controls/Keys/PlayerKeyboardAdapter.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace orvan {

class PlaybackTrace;
class PlayerWindowController;

// The player window's keys before the menus and the key router: Ctrl+F and
// Ctrl+Meta+F toggle the full-screen presentation and Escape leaves it,
// Meta+D starts the automated diagnostics where the policy allows them and
// Meta+M marks the open trace; other Ctrl keys are the menus'; everything
// else is the key router's. While a trace records, every press and release
// that gets past the two diagnostics keys is traced. It sees the adapter's
// events, so a repeat is a press marked as one and the server's release
// before a repeat never arrives. Main thread only.
class PlayerKeyMonitor final : public PlayerKeyEventReceiving {
public:
    // Key table codes of the keys with rules of their own.
    static constexpr std::uint16_t dKey = 2;
    static constexpr std::uint16_t fKey = 3;
    static constexpr std::uint16_t mKey = 46;
    static constexpr std::uint16_t escapeKey = 53;

    PlayerKeyMonitor(PlayerWindowController& player, PlaybackTrace& trace);

    bool takesShortcutOverride(const PlatformKeyEvent& event) override;
    bool keyDown(const PlatformKeyEvent& event) override;
    bool keyUp(const PlatformKeyEvent& event) override;

    // The key's name in trace records: its table entry's, else "key-" and
    // its code.
    static std::string traceKeyName(std::uint16_t keyCode);

private:
    bool startsAutomatedDiagnostics(const PlatformKeyEvent& event) const;
    bool marksTrace(const PlatformKeyEvent& event) const;
    void trace(std::string_view name, const PlatformKeyEvent& event);

    PlayerWindowController& player_;
    PlaybackTrace& trace_;
};

} // namespace orvan
