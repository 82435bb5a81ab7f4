/*
 * Checks the arithmetic behind the volume keys as pure functions: modifiers choose a step size,
 * and a value, direction and step give the next grid value, held between 0 and 100.
 */
#include "Controls/VolumeKeyboardPolicy.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orvan {
namespace {

TEST(VolumeKeyboardPolicy, AltSelectsTheFineStepAndWinsOverShift)
{
    EXPECT_EQ(VolumeKeyboardPolicy::step(Qt::NoModifier), 5);
    EXPECT_EQ(VolumeKeyboardPolicy::step(Qt::ShiftModifier), 20);
    EXPECT_EQ(VolumeKeyboardPolicy::step(Qt::AltModifier), 1);
    EXPECT_EQ(VolumeKeyboardPolicy::step(Qt::AltModifier | Qt::ShiftModifier), 1);
    EXPECT_EQ(VolumeKeyboardPolicy::step(Qt::ControlModifier), 5);
}

// The grid is made of multiples of the step, so 3 down by 20 gives 0. A step that is zero,
// negative or NaN moves nothing, but the scale still applies: 142 by -5 comes back as 100.
TEST(VolumeKeyboardPolicy, MovesToTheNextGridValueWithinTheVolumeScale)
{
    struct Case {
        double value;
        double direction;
        double step;
        double expected;
    };
    const Case cases[] = {
        { 42, 1, 5, 45 },
        { 42, -1, 5, 40 },
        { 45, 1, 5, 50 },
        { 45.00004, -1, 5, 40 }, // within 1e-4 of the grid counts as on it
        { 44.99996, 1, 5, 50 },
        { 98, 1, 5, 100 },
        { 0, -1, 5, 0 },
        { 100, 1, 20, 100 },
        { 3, -1, 20, 0 },
        { 42, 1, 0, 42 }, // no grid without a positive step
        { 142, -1, -5, 100 },
        { 42, 1, std::numeric_limits<double>::quiet_NaN(), 42 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(VolumeKeyboardPolicy::nextGridValue(c.value, c.direction, c.step), c.expected)
            << c.value << " by " << c.step << " direction " << c.direction;
}

} // namespace
} // namespace orvan
