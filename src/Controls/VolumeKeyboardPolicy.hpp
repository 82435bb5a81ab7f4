#pragma once

#include "Platform/Input/KeyModifierFlags.hpp"

#include <QtCore/qnamespace.h>

namespace orvan::VolumeKeyboardPolicy {

// The volume step of the held modifiers, read from the policy at each call:
// Alt (the fine step) wins over Shift (the large step); else the plain step.
double step(Qt::KeyboardModifiers modifiers);
// The same for the modifiers as the key table names them (Option is Alt).
double step(KeyModifierFlags modifiers);

// The next multiple of the step beyond the value in the direction, on the
// displayed volume scale 0…100. A value within 1e-4 of the grid counts as on
// it and moves one full step. A step that is not positive lays no grid: the
// value stays where it is, within 0…100.
double nextGridValue(double value, double direction, double step);

} // namespace orvan::VolumeKeyboardPolicy
