/*
 * Checks the arithmetic of resizing by an edge or a corner, by passing a table of rules and
 * pointer travels to WindowResizeRules::resized with one shared start frame and comparing whole
 * rectangles, without a window.
 */
#include "Window/Chrome/WindowResizeRule.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orvan {
namespace {

TEST(WindowResizeRule, KeepsTheShapeBoundsAndOppositeSide)
{
    // The right side is at 100 + 960 = 1060 and the bottom at 50 + 540 = 590. Dragging the left or
    // top side has to leave these where they are.
    const QRect start(100, 50, 960, 540);
    // A single edge ignores travel across it and derives the other length from the aspect: 960 +
    // 200 = 1160 wide gives 652.5, rounded to 653 high.
    const WindowResizeRule video { .aspect = 16.0 / 9, .minimum = { 240, 135 } };
    // At a corner the larger share leads: 108 / 540 = 0.2 beats 96 / 960 = 0.1, so the height
    // becomes 648 and the width 1152. From the top left, the origin follows from the fixed corner:
    // 1060 - 1152 = -92 and 590 - 648 = -58.
    const struct {
        const char* name;
        WindowResizeRule rule;
        ResizeEdge edge;
        QPointF travel;
        QRect expected;
    } cases[] = {
        { "right leads with the width", video, ResizeEdge::right, { 200, 37 }, { 100, 50, 1160, 653 } },
        { "bottom leads with the height", video, ResizeEdge::bottom, { -90, 100 }, { 100, 50, 1138, 640 } },
        { "left keeps the right side", video, ResizeEdge::left, { -200, 0 }, { -100, 50, 1160, 653 } },
        { "top keeps the bottom", video, ResizeEdge::top, { 0, -100 }, { 100, -50, 1138, 640 } },
        { "a corner leads with the larger relative change", video, ResizeEdge::bottomRight, { 96, 108 },
            { 100, 50, 1152, 648 } },
        { "the top left corner keeps the bottom right", video, ResizeEdge::topLeft, { -192, -10 },
            { -92, -58, 1152, 648 } },
        { "the minimum holds in the video's shape", video, ResizeEdge::right, { -900, 0 }, { 100, 50, 240, 135 } },
        { "so does it from the height", video, ResizeEdge::bottom, { 0, -500 }, { 100, 50, 240, 135 } },
        { "the maximum wins", { .aspect = 16.0 / 9, .minimum = { 240, 135 }, .maximum = { 1280, 720 } },
            ResizeEdge::right, { 900, 0 }, { 100, 50, 1280, 720 } },
        { "a fixed height keeps the height", { .fixedHeight = 120, .minimum = { 240, 0 } }, ResizeEdge::bottomRight,
            { 40, 300 }, { 100, 50, 1000, 120 } },
        { "no aspect is free", { .minimum = { 240, 135 } }, ResizeEdge::bottomRight, { 40, -300 },
            { 100, 50, 1000, 240 } },
        { "a NaN aspect is free", { .aspect = std::nan(""), .minimum = { 240, 135 } }, ResizeEdge::right, { 40, 0 },
            { 100, 50, 1000, 540 } },
        { "a NaN travel counts as none", video, ResizeEdge::right, { std::nan(""), 0 }, start },
        { "a disabled rule keeps the frame", { .aspect = 16.0 / 9, .enabled = false }, ResizeEdge::right, { 200, 0 },
            start },
    };
    for (const auto& each : cases)
        EXPECT_EQ(WindowResizeRules::resized(each.rule, start, each.edge, each.travel), each.expected) << each.name;
}

} // namespace
} // namespace orvan
