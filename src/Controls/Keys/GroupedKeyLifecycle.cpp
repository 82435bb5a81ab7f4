/*
 * Keeps one stack of held keys per group, with the newest press on top as the active key, and
 * answers each press or release with the change of active key it caused. Modifiers sit in a
 * separate map by key code alone; release and removeAll drop them together with the key. A group
 * has an entry only while one of its keys is held.
 */
#include "Controls/Keys/GroupedKeyLifecycle.hpp"

#include <algorithm>

namespace orvan {

std::optional<GroupedKeyLifecycle::Change> GroupedKeyLifecycle::press(std::uint16_t keyCode, PlayerKeyGroup group)
{
    auto& held = heldByGroup_[group];
    if (std::ranges::find(held, keyCode) != held.end())
        return std::nullopt;
    Change change;
    // Read before the push, while the last entry is still the older key: with 5 held, pressing 7
    // gives deactivated 5 and activated 7.
    if (!held.empty())
        change.deactivatedKeyCode = held.back();
    change.activatedKeyCode = keyCode;
    held.push_back(keyCode);
    return change;
}

std::optional<GroupedKeyLifecycle::Change> GroupedKeyLifecycle::release(std::uint16_t keyCode, PlayerKeyGroup group)
{
    const auto list = heldByGroup_.find(group);
    if (list == heldByGroup_.end())
        return std::nullopt;
    auto& held = list->second;
    const auto found = std::ranges::find(held, keyCode);
    if (found == held.end())
        return std::nullopt;
    // Settled before the erase, which invalidates the iterator. With 5 then 7 held, releasing 7
    // reactivates 5, while releasing 5 leaves both fields empty.
    const bool wasActive = std::next(found) == held.end();
    held.erase(found);
    modifiersByKeyCode_.erase(keyCode);
    Change change;
    if (wasActive) {
        change.deactivatedKeyCode = keyCode;
        if (!held.empty())
            change.activatedKeyCode = held.back();
    }
    // Ends the life of the vector behind held, so it comes last.
    if (held.empty())
        heldByGroup_.erase(list);
    return change;
}

std::optional<std::uint16_t> GroupedKeyLifecycle::activeKey(PlayerKeyGroup group) const
{
    const auto list = heldByGroup_.find(group);
    if (list == heldByGroup_.end() || list->second.empty())
        return std::nullopt;
    return list->second.back();
}

bool GroupedKeyLifecycle::hasHeldKey(PlayerKeyGroup group) const { return activeKey(group).has_value(); }

KeyModifierFlags GroupedKeyLifecycle::modifiers(std::uint16_t keyCode) const
{
    const auto found = modifiersByKeyCode_.find(keyCode);
    return found == modifiersByKeyCode_.end() ? KeyModifierFlags::none : found->second;
}

void GroupedKeyLifecycle::updateModifiers(KeyModifierFlags modifiers, std::uint16_t keyCode)
{
    modifiersByKeyCode_[keyCode] = modifiers;
}

std::vector<std::uint16_t> GroupedKeyLifecycle::allHeldKeyCodes() const
{
    std::vector<std::uint16_t> all;
    for (const auto& [group, held] : heldByGroup_)
        all.insert(all.end(), held.begin(), held.end());
    return all;
}

std::vector<std::uint16_t> GroupedKeyLifecycle::removeAll()
{
    std::vector<std::uint16_t> all = allHeldKeyCodes();
    heldByGroup_.clear();
    modifiersByKeyCode_.clear();
    return all;
}

} // namespace orvan
