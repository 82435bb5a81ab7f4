#pragma once

#include "Window/Controller/PlayerWindowControlling.hpp"

#include <span>
#include <string_view>

namespace orvan {

class PlayerWindowController;

// One command of the player window, known by its name ("seekBack:"): what
// it does, and whether it may run now, with the title and check mark it
// shows. The menus, the context menu, the speed row and the shortcuts all
// reach the player through these.
struct PlayerCommand {
    std::string_view name;
    void (*perform)(PlayerWindowController& player, const MenuItemState& item);
    // None: always enabled. Writes the item's title and check mark even
    // when it answers false.
    bool (*validate)(PlayerWindowController& player, MenuItemState& item) = nullptr;
};

// The table of the player's commands. Main thread only.
namespace PlayerCommands {

std::span<const PlayerCommand> all();
const PlayerCommand* find(std::string_view name);

// Enabled for a name the table does not know (as for an item without a
// command of the player's).
bool validate(PlayerWindowController& player, MenuItemState& item);
// Runs the command only when it validates now: a disabled command, and a
// name the table does not know, do nothing. True when it ran.
bool perform(PlayerWindowController& player, const MenuItemState& item);

} // namespace PlayerCommands

} // namespace orvan
