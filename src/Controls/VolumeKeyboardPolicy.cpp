/*
 * Picks a volume step from the held modifiers and moves a volume to the neighbouring multiple of
 * that step, held within 0…100.
 */
#include "Controls/VolumeKeyboardPolicy.hpp"

#include "Policy/AppPolicy.hpp"

#include <cmath>

namespace orvan::VolumeKeyboardPolicy {

namespace {

double withinVolumeScale(double value)
{
    if (value < 0)
        return 0;
    if (value > 100)
        return 100;
    return value;
}

} // namespace

double step(Qt::KeyboardModifiers modifiers)
{
    if (modifiers.testFlag(Qt::AltModifier))
        return AppPolicy::Volume::fineStep();
    if (modifiers.testFlag(Qt::ShiftModifier))
        return AppPolicy::Volume::largeStep();
    return AppPolicy::Volume::step();
}

double step(KeyModifierFlags modifiers)
{
    Qt::KeyboardModifiers qt;
    if (contains(modifiers, KeyModifierFlags::option))
        qt |= Qt::AltModifier;
    if (contains(modifiers, KeyModifierFlags::shift))
        qt |= Qt::ShiftModifier;
    return step(qt);
}

double nextGridValue(double value, double direction, double step)
{
    // Written as a negation so that a NaN step is caught too.
    if (!(step > 0) || !std::isfinite(step))
        return withinVolumeScale(value);
    // Without this snap, 44.99997 going up by 5 would stop at 45 and seem not to move; snapped, it
    // reaches 50.
    const double nearest = step * std::round(value / step);
    if (std::fabs(value - nearest) < 0.0001)
        value = nearest;
    const double k = value / step;
    // With a step of 5, 42 goes up to 45 (floor of 8.4, plus 1) or down to 40 (ceiling, minus 1).
    const double n = direction > 0 ? std::floor(k) + 1 : std::ceil(k) - 1;
    return withinVolumeScale(n * step);
}

} // namespace orvan::VolumeKeyboardPolicy
