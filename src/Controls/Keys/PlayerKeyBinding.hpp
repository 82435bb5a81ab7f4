#pragma once

#include "Platform/Input/KeyModifierFlags.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace orvan {

class PlayerKeyBindingHost;

// Keys of one group share a held-key stack: of those held, only the one
// pressed last acts. A key without a group is never held.
enum class PlayerKeyGroup { position,
    playback,
    playbackSpeed,
    trackingSpeed,
    volume };

// How long a key is held before its hold behaviour starts, and how often
// it then repeats (never, without a rate).
struct PlayerKeyHoldProfile {
    double threshold = 0;
    std::optional<double> repeatsPerSecond;

    bool operator==(const PlayerKeyHoldProfile&) const = default;
};

// One key of the player: its action's title and trace name, its code, its
// group, the modifiers it reacts to, its hold, and what it does on press,
// on each repeat, on release, when it becomes its group's active key again
// and when the modifiers change while it is active. Every closure is given
// the player and the event's modifiers cut down to the supported ones.
struct PlayerKeyBinding {
    using Action = std::function<void(PlayerKeyBindingHost&, KeyModifierFlags)>;
    using Press = std::function<bool(PlayerKeyBindingHost&, KeyModifierFlags)>;

    // The keyboard seek indicator is held visible from press to release.
    enum class HoldPresentation { seekIndicator };
    // What a key does when it becomes active again, unless it says so
    // itself: its press once more, or nothing.
    enum class Activation { selection,
        pressOnly };

    struct Definition {
        std::string name {};
        // "key-" and the code when none is given.
        std::optional<std::string> traceName {};
        std::uint16_t keyCode = 0;
        std::optional<PlayerKeyGroup> group {};
        KeyModifierFlags supportedModifiers = KeyModifierFlags::none;
        std::optional<PlayerKeyHoldProfile> holdProfile {};
        std::optional<HoldPresentation> holdPresentation {};
        Activation activation = Activation::pressOnly;
        Press keyDown {};
        Press continuousEachTick {};
        Action keyUp {};
        Action reactivate {};
        Action modifiersChanged {};
    };

    explicit PlayerKeyBinding(Definition definition);

    std::string name;
    std::string traceName;
    std::uint16_t keyCode;
    std::optional<PlayerKeyGroup> group;
    KeyModifierFlags supportedModifiers;
    std::optional<PlayerKeyHoldProfile> holdProfile;
    std::optional<HoldPresentation> holdPresentation;
    Press keyDown;
    // Absent for keys that never repeat.
    Press continuousEachTick;
    Action keyUp;
    Action reactivate;
    Action modifiersChanged;
};

} // namespace orvan
