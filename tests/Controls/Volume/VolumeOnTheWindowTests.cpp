// The volume coordinator as the window makes it, over a fake playback and
// a fake dragged file's playback: the menu's commands, the keys the key
// table hands on and the gesture switch reach the coordinator and, through
// it, both engines and the store.
#include "FakePlaybackControlling.hpp"
#include "ManualScheduler.hpp"
#include "PolicyOverride.hpp"
#include "Window/Views/HUD/VolumeIndicatorView.hpp"
#include "WindowOnFakePlayback.hpp"
#include "WithVolume.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace orvan {
namespace {

class VolumeOnTheWindow : public test::WithPolicy, public test::WindowOnFakePlayback {
protected:
    VolumeOnTheWindow()
    {
        makeController(test::withVolume(factory()), &scheduler);
        PlaybackState state = video("a.mp4", 1280, 720);
        state.volume = 50;
        publish(state);
        recording.dragCandidatePlayback = candidate;
    }
    ~VolumeOnTheWindow() override { releaseController(); }

    void perform(const std::string& action) { controller->perform({ action, std::monostate {}, {}, std::nullopt }); }
    static bool received(const test::FakePlaybackControlling& engine, const std::string& call)
    {
        return std::ranges::count(engine.calls(), call) > 0;
    }
    bool bothReceived(const std::string& call) const { return received(*playback, call) && received(*candidate, call); }

    test::ManualScheduler scheduler;
    std::shared_ptr<test::FakePlaybackControlling> candidate = std::make_shared<test::FakePlaybackControlling>();
};

TEST_F(VolumeOnTheWindow, CommandsAndKeysReachBothEnginesAndTheStore)
{
    perform("louder:");
    EXPECT_TRUE(bothReceived("setVolume(55)"));
    EXPECT_EQ(store->volume(), 55);
    EXPECT_FALSE(controller->volumeCoordinator().mainIndicatorView().isHidden());

    perform("quieter:");
    EXPECT_TRUE(bothReceived("setVolume(45)"));

    // Up, as the key table hands it on: a tap from the published 50.
    controller->beginKeyboardVolumeAdjustment(126, +1, KeyModifierFlags::shift);
    scheduler.advance(0.05);
    controller->endKeyboardVolumeAdjustment(126);
    scheduler.advance(0.5);
    EXPECT_TRUE(bothReceived("setVolume(60)"));

    // M and its hold keep the indicator up until the release's delay is over.
    controller->endActiveKeyboardVolumeAdjustment();
    controller->toggleMute();
    controller->beginMuteKeyHold();
    EXPECT_TRUE(bothReceived("setMuted(true)"));
    scheduler.advance(10);
    EXPECT_FALSE(controller->volumeCoordinator().mainIndicatorView().isHidden());
    controller->endMuteKeyHold();
    scheduler.advance(3 + 0.333 + 0.01);
    EXPECT_TRUE(controller->volumeCoordinator().mainIndicatorView().isHidden());
}

TEST_F(VolumeOnTheWindow, TheGestureSwitchIsTheCoordinatorsAndIsStored)
{
    ASSERT_TRUE(controller->volumeCoordinator().isGestureEnabled());
    perform("toggleVolumeGestureControl:");
    EXPECT_FALSE(controller->volumeCoordinator().isGestureEnabled());
    EXPECT_FALSE(store->isVolumeGestureControlEnabled());
    MenuItemState item { "toggleVolumeGestureControl:", std::monostate {}, {}, std::nullopt };
    controller->validateMenuItem(item);
    EXPECT_EQ(item.checked, false);
}

} // namespace
} // namespace orvan
