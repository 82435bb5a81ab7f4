/*
 * Turns a key's definition into a binding whose keyUp, reactivate and modifiersChanged can be
 * called without a check, since missing ones become a closure that does nothing. keyDown and
 * continuousEachTick are taken as given and may stay empty.
 */
#include "Controls/Keys/PlayerKeyBinding.hpp"

#include <utility>

namespace orvan {

namespace {

void nothing(PlayerKeyBindingHost&, KeyModifierFlags) { }

PlayerKeyBinding::Action reactivation(const PlayerKeyBinding::Definition& definition)
{
    // An explicit closure wins over the activation kind.
    if (definition.reactivate)
        return definition.reactivate;
    if (definition.activation == PlayerKeyBinding::Activation::pressOnly)
        return nothing;
    // A selection is made again, its answer unused.
    return [press = definition.keyDown](PlayerKeyBindingHost& player, KeyModifierFlags modifiers) {
        // Calling an empty std::function would throw, so a selection without a press does nothing.
        if (press)
            press(player, modifiers);
    };
}

} // namespace

// keyDown is copied, not moved, because reactivation() still reads it from the definition
// afterwards.
PlayerKeyBinding::PlayerKeyBinding(Definition definition)
    : name(std::move(definition.name))
    , traceName(definition.traceName.value_or("key-" + std::to_string(definition.keyCode)))
    , keyCode(definition.keyCode)
    , group(definition.group)
    , supportedModifiers(definition.supportedModifiers)
    , holdProfile(definition.holdProfile)
    , holdPresentation(definition.holdPresentation)
    , keyDown(definition.keyDown)
    , continuousEachTick(definition.continuousEachTick)
    , keyUp(definition.keyUp ? definition.keyUp : Action(nothing))
    , reactivate(reactivation(definition))
    , modifiersChanged(definition.modifiersChanged ? definition.modifiersChanged : Action(nothing))
{
}

} // namespace orvan
