// Runs on Qt's offscreen platform with the screens of three-screens.json: A,
// 1440 × 900 at a pixel ratio of 2, and B and C, both 1920 × 1080 at
// (1440, 0), so C shows what B shows.
#include "Platform/Display/Displays.hpp"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace orvan {
namespace {

// The ids are fixed for good: a remembered id must name the same screen after
// the program is updated, so a change here is a change users would feel.
TEST(DisplayIdentity, TheIdIsAFixedHashOfTheScreensProperties)
{
    EXPECT_EQ(SystemDisplays::stableId("DP-1", "Example Displays", "EX-27", "SN0001"), 0xb854031fu);
    EXPECT_EQ(SystemDisplays::stableId("DP-1", "Example Displays", "EX-27", "SN0002"), 0x7d08bd7du);
    EXPECT_EQ(SystemDisplays::stableId("DP-1", "", "", ""), 0x4d3c6ffau);
    // The separators keep the parts apart.
    EXPECT_NE(SystemDisplays::stableId("DP-1", "Example", "Displays EX-27", "SN0001"),
        SystemDisplays::stableId("DP-1", "Example Displays", "EX-27", "SN0001"));
}

TEST(DisplayIdentity, NoIdIsZero)
{
    std::set<std::uint32_t> ids;
    for (int index = 0; index < 10000; ++index) {
        const auto id = SystemDisplays::stableId("HDMI-" + std::to_string(index), "", "", "");
        EXPECT_NE(id, 0u);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 10000u);
}

class OffscreenDisplays : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), "offscreen") << "run through ctest, which names the screens file";
        for (auto* screen : QGuiApplication::screens())
            screens[screen->name().toStdString()] = screen;
        ASSERT_EQ(screens.size(), 3u);
    }

    std::uint32_t id(const std::string& name) const { return directDisplayID(screens.at(name), displays).value(); }

    SystemDisplays displays;
    std::map<std::string, QScreen*> screens;
};

TEST_F(OffscreenDisplays, ScreensAreKnownByTheirNamesAlone)
{
    for (const auto& [name, screen] : screens) {
        EXPECT_TRUE(screen->manufacturer().isEmpty() && screen->model().isEmpty() && screen->serialNumber().isEmpty());
        EXPECT_EQ(id(name), SystemDisplays::stableId(name, "", "", "")) << name;
    }
    EXPECT_EQ(id("A"), 0xdaaf62deu);
    const auto a = displays.describe(screens.at("A"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->devicePixelRatio, 2.0);
    EXPECT_EQ(a->geometry, (DisplayGeometry { 0, 0, 1440, 900 }));
    EXPECT_FALSE(directDisplayID(nullptr, displays));
}

TEST_F(OffscreenDisplays, ScreensShowingTheSamePictureShareADesktop)
{
    EXPECT_EQ(displays.mirrorsDisplay(id("C")), id("B"));
    EXPECT_EQ(displays.mirrorsDisplay(id("B")), 0u);
    EXPECT_EQ(displays.mirrorsDisplay(id("A")), 0u);
    EXPECT_EQ(sharedDesktopDisplayID(id("B"), displays), id("B"));
    EXPECT_EQ(sharedDesktopDisplayID(id("C"), displays), id("B"));
    EXPECT_EQ(sharedDesktopDisplayID(id("A"), displays), id("A"));
}

TEST(DisplayIdentity, ADisplayMirroringAnotherCountsAsTheMirrorSetsPrimary)
{
    // 3 mirrors 2, and 2 is in a hardware mirror set whose primary is 1.
    const auto mirrorSource = [](std::uint32_t id) { return id == 3 ? 2u : 0u; };
    const auto hardwarePrimary = [](std::uint32_t id) { return id == 2 ? 1u : id; };
    EXPECT_EQ(sharedDesktopDisplayID(3, mirrorSource, hardwarePrimary), 1u);
    EXPECT_EQ(sharedDesktopDisplayID(2, mirrorSource, hardwarePrimary), 1u);
    EXPECT_EQ(sharedDesktopDisplayID(4, mirrorSource, hardwarePrimary), 4u);
}

} // namespace
} // namespace orvan
