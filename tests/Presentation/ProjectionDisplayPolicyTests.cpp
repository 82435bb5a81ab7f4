/*
 * Checks the rules that pick a display for the projection, as plain functions over a list of
 * displays and ids, with no window or screen involved. An id that isn't in the list falls back to
 * the first display, and an empty list gives no display.
 */
#include "Presentation/ProjectionDisplayPolicy.hpp"

#include <gtest/gtest.h>

namespace orvan {
namespace {

namespace Policy = ProjectionDisplayPolicy;

const std::vector<ProjectionDisplay> displays { { 11, "A" }, { 22, "B" }, { 33, "C" } };

TEST(ProjectionDisplayPolicy, TheRememberedDisplayIsPreferredWhileItIsThere)
{
    EXPECT_EQ(Policy::preferredDisplay(displays, 22), displays[1]);
    EXPECT_EQ(Policy::preferredDisplay(displays, 44), displays[0]);
    EXPECT_EQ(Policy::preferredDisplay(displays, std::nullopt), displays[0]);
    EXPECT_EQ(Policy::preferredDisplay({}, 22), std::nullopt);
}

// The end of the list gives no display instead of wrapping round, while 44, which isn't listed,
// starts again at the first.
TEST(ProjectionDisplayPolicy, CyclingWalksTheListOnceAndEnds)
{
    EXPECT_EQ(Policy::nextDisplay(displays, 11), displays[1]);
    EXPECT_EQ(Policy::nextDisplay(displays, 22), displays[2]);
    EXPECT_EQ(Policy::nextDisplay(displays, 33), std::nullopt);
    EXPECT_EQ(Policy::nextDisplay(displays, 44), displays[0]);
    EXPECT_EQ(Policy::nextDisplay({}, 11), std::nullopt);
}

// Two missing ids don't count as the same desktop.
TEST(ProjectionDisplayPolicy, ProjectionStopsOnlyOnThePlayersOwnDesktop)
{
    EXPECT_TRUE(Policy::shouldStopProjection(22, 22));
    EXPECT_FALSE(Policy::shouldStopProjection(22, 11));
    EXPECT_FALSE(Policy::shouldStopProjection(std::nullopt, 22));
    EXPECT_FALSE(Policy::shouldStopProjection(22, std::nullopt));
    EXPECT_FALSE(Policy::shouldStopProjection(std::nullopt, std::nullopt));
}

} // namespace
} // namespace orvan
