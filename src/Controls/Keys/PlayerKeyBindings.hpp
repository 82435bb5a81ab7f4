#pragma once

#include "Controls/Keys/PlayerKeyBinding.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace orvan {

// The player's one table of keys, made the first time it is read and kept
// for the process's life. Its hold profiles read the policy then: a later
// reload of the policy changes neither. Main thread only.
namespace PlayerKeyBindings {

const std::vector<PlayerKeyBinding>& all();
// The first entry with the code, none when no entry has it.
const PlayerKeyBinding* binding(std::uint16_t keyCode);
// The hold threshold of the key's entry, none without an entry or a hold.
std::optional<double> holdThreshold(std::uint16_t keyCode);

// The hold of the navigation keys (no repeats) and of the tracking keys.
const PlayerKeyHoldProfile& standardHold();
const PlayerKeyHoldProfile& trackingHold();

} // namespace PlayerKeyBindings

} // namespace orvan
