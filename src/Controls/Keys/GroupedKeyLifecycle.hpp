#pragma once

#include "Controls/Keys/PlayerKeyBinding.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace orvan {

// The keys held per group, in press order, the last of each group being
// its active key, and the modifiers last seen with each held key.
class GroupedKeyLifecycle final {
public:
    // A key that stopped being its group's active key, and one that became it.
    struct Change {
        std::optional<std::uint16_t> deactivatedKeyCode;
        std::optional<std::uint16_t> activatedKeyCode;

        bool operator==(const Change&) const = default;
    };

    // None when the key is held already.
    std::optional<Change> press(std::uint16_t keyCode, PlayerKeyGroup group);
    // None when the key is not held; both fields none when it was not the
    // active key.
    std::optional<Change> release(std::uint16_t keyCode, PlayerKeyGroup group);
    std::optional<std::uint16_t> activeKey(PlayerKeyGroup group) const;
    bool hasHeldKey(PlayerKeyGroup group) const;
    KeyModifierFlags modifiers(std::uint16_t keyCode) const;
    void updateModifiers(KeyModifierFlags modifiers, std::uint16_t keyCode);
    std::vector<std::uint16_t> allHeldKeyCodes() const;
    // The held keys, and nothing held afterwards.
    std::vector<std::uint16_t> removeAll();

private:
    std::map<PlayerKeyGroup, std::vector<std::uint16_t>> heldByGroup_;
    std::map<std::uint16_t, KeyModifierFlags> modifiersByKeyCode_;
};

} // namespace orvan
