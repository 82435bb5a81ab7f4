// The volume coordinator over fake engines that keep the volume and mute
// state they are given, with time and display frames moved by hand: what
// each key, command and scroll commits, to which engines, what the
// indicator shows and when it slides in and away.
#include "Controls/KeyboardContinuousMotion.hpp"
#include "Controls/Volume/VolumeCoordinator.hpp"
#include "FakeDisplayLink.hpp"
#include "FakePlaybackControlling.hpp"
#include "ManualScheduler.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "PolicyOverride.hpp"
#include "TemporaryFolder.hpp"
#include "Window/Views/HUD/VolumeIndicatorView.hpp"

#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace orvan {
namespace {

constexpr std::uint16_t upKey = 126;
constexpr std::uint16_t downKey = 125;
constexpr std::uint16_t muteKey = 46;
// Both times are in seconds and are this file's own copies of the indicator's timing. The tests
// add them up to find the moment the indicator must be gone, so a change of either time in the
// coordinator's policy has to be made here too.
constexpr double slide = 0.333;
constexpr double hideDelay = 3;

// An engine that takes the volume and mute state it is given, as the real
// one does, and lists every volume it was given.
class VolumeEngine final : public test::FakePlaybackControlling {
public:
    // A state with a URL counts as loaded media. Without one the coordinator sends the engine
    // nothing, as WithoutMediaOrWithTheControlsHiddenNothingShows checks by resetting it.
    VolumeEngine() { values.state.url = "/media/clip.mp4"; }

    void setVolume(double volume) override
    {
        test::FakePlaybackControlling::setVolume(volume);
        volumes.push_back(volume);
        // Writing the volume back lets the next step start from the last commit: two increases
        // from 50 give 55 and then 60. If the state stayed as it was, both would give 55.
        values.state.volume = volume;
    }
    // A mute change goes into the state but not into volumes, so a test can tell an unmute without
    // a step from one with a step by finding volumes empty.
    void setMuted(bool muted) override
    {
        test::FakePlaybackControlling::setMuted(muted);
        values.state.isMuted = muted;
    }

    std::vector<double> volumes;
};

class VolumeCoordinatorTest : public test::WithPolicy {
protected:
    VolumeCoordinatorTest()
    {
        container.resize(1280, 720);
        volume.mainIndicatorView().setParent(&container);
        // The layout uses the container's rectangle and restingFrame() the container's size, so
        // the resize has to come first for the two to agree.
        volume.layout(QRectF(container.rect()));
    }

    VolumeCoordinatorConnections connections()
    {
        // Each connection reads the fixture's members when it is called, not when it is made. A
        // test can therefore assign mirrored, which starts out null, or flip transitioning in the
        // middle of its run, and the coordinator built earlier sees the change.
        return {
            .playback = [this] { return std::static_pointer_cast<PlaybackControlling>(playback); },
            .mirroredPlayback = [this] { return std::static_pointer_cast<PlaybackControlling>(mirrored); },
            .mediaIsTransitioning = [this] { return transitioning; },
            .allowsIndicatorPresentation = [this] { return !transitioning && presentationAllowed; },
            .onGestureEnded = [this] { ++gesturesEnded; },
        };
    }

    // Sets the engine's state behind the coordinator's back: volumes gets no entry, and neither
    // the store nor the coordinator is told. What a test finds there afterwards comes from the
    // action it tests.
    void setState(double level, bool muted = false)
    {
        playback->values.state.volume = level;
        playback->values.state.isMuted = muted;
    }
    // Time on the scheduler, with the display's frames every 1/60 s.
    void advance(double seconds)
    {
        const double end = scheduler.now() + seconds;
        // Whole frames run while more than one still fits, then the rest is covered by one shorter
        // step that ends exactly on the requested time. For 0.04 s that gives frames at about
        // 0.0167, 0.0333 and 0.04. Due timers run before the frame of the same moment, and the
        // exact end lets tests check just before and just after a deadline.
        while (scheduler.now() + 1.0 / 60 < end) {
            scheduler.advance(1.0 / 60);
            frameClock.fire(scheduler.now());
        }
        scheduler.advanceTo(end);
        frameClock.fire(scheduler.now());
    }
    // A tap of a volume key: down, up 50 ms later, and settled.
    void tap(std::uint16_t key, double direction, KeyModifierFlags modifiers = KeyModifierFlags::none)
    {
        volume.beginKeyboardAdjustment(key, direction, modifiers);
        advance(0.05);
        volume.endKeyboardAdjustment(key);
        // 0.3 s outlasts the 0.2 s that the held-key test below allows for settling on the grid,
        // so the tap's commit has been made by the time this returns.
        advance(0.3);
    }

    VolumeIndicatorView& indicator() { return volume.mainIndicatorView(); }
    // Asks the same geometry the view is laid out with, so the tests compare positions without
    // repeating its margins or sizes.
    QRectF restingFrame() const { return VolumeIndicatorGeometry::frame(QSizeF(container.size())); }

    test::ManualScheduler scheduler;
    test::FakeDisplayLink frameClock;
    test::TemporaryFolder folder;
    // Settings and media states go to a temporary folder that is new for each test. The folder
    // must be declared above the store, whose paths are built from it.
    PersistenceStore store { PersistenceStore::Storage { folder / "Orvan.conf", folder / "MediaStates" } };
    std::shared_ptr<VolumeEngine> playback = std::make_shared<VolumeEngine>();
    std::shared_ptr<VolumeEngine> mirrored;
    bool transitioning = false;
    bool presentationAllowed = true;
    int gesturesEnded = 0;
    // A QWidget deletes the children it still has when it is destroyed. Declared above the
    // coordinator, this one is destroyed after it and so outlives the owner of the indicator it
    // shows.
    QWidget container;
    // Must stay the last member. Its initializer passes on the store, scheduler and frame clock
    // and calls connections(), whose lambdas use the engines and flags above, and it has to be
    // destroyed before all of them.
    VolumeCoordinator volume { store, scheduler, frameClock, true, connections() };
};

// A step goes to the next multiple of its size, not by its size: 47 up by 5 gives 50 rather than
// 52, and 98 with Shift's step of 20 gives 100. Keys and menu commands share this rule, and the
// ends of the scale, 0 and 100, hold.
TEST_F(VolumeCoordinatorTest, KeysAndMenuStepsLandOnTheGridOfTheirStep)
{
    enum class Way { key,
        menu };
    struct Case {
        const char* name;
        double from;
        Way way;
        // For a key case the sign also picks the key code, for a menu case it picks increase() or
        // decrease().
        double direction;
        KeyModifierFlags modifiers;
        double expected;
    };
    const auto shift = KeyModifierFlags::shift;
    const auto alt = KeyModifierFlags::option;
    const std::vector<Case> cases {
        { "47 Up", 47, Way::key, +1, KeyModifierFlags::none, 50 },
        { "50 Up", 50, Way::key, +1, KeyModifierFlags::none, 55 },
        { "47 Down", 47, Way::key, -1, KeyModifierFlags::none, 45 },
        { "98 Shift-Up", 98, Way::key, +1, shift, 100 },
        { "0 Down", 0, Way::key, -1, KeyModifierFlags::none, 0 },
        { "47 Alt-Shift-Up: the fine step wins", 47, Way::key, +1, alt | shift, 48 },
        { "47 Alt-Down", 47, Way::key, -1, alt, 46 },
        { "47 Louder", 47, Way::menu, +1, KeyModifierFlags::none, 50 },
        { "50 Quieter", 50, Way::menu, -1, KeyModifierFlags::none, 45 },
        { "100 Louder", 100, Way::menu, +1, KeyModifierFlags::none, 100 },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        setState(each.from);
        // One coordinator and one engine serve all cases, so commits left from the case before
        // would be compared with this case's expected value.
        playback->volumes.clear();
        if (each.way == Way::key)
            tap(each.direction > 0 ? upKey : downKey, each.direction, each.modifiers);
        else if (each.direction > 0)
            volume.increase();
        else
            volume.decrease();
        // Without this check the loop below would pass on an empty list. It also shows that a step
        // at the end of the scale, such as 0 Down, still commits the unchanged value.
        ASSERT_FALSE(playback->volumes.empty());
        for (const double committed : playback->volumes)
            EXPECT_EQ(committed, each.expected) << "a tap commits its one step, nothing between";
        EXPECT_EQ(store.volume(), each.expected);
        EXPECT_FALSE(indicator().isHidden());
        EXPECT_EQ(indicator().presentation().labelText().toStdString(), std::to_string(int(each.expected)) + "%");
    }
}

TEST_F(VolumeCoordinatorTest, UpWhileMutedAtZeroUnmutesToTheLastAudibleVolumeWithoutAStep)
{
    struct Case {
        const char* name;
        // No value means restore() is not called, which tests the coordinator as constructed. That
        // case has to stay first, because nothing undoes a restore for the cases after it.
        std::optional<double> restored;
        double expected;
    };
    const std::vector<Case> cases {
        { "as launched", std::nullopt, 100 },
        { "after a stored 0", 0.0, 1 },
        { "after a stored 30", 30.0, 30 },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        if (each.restored)
            volume.restore(*each.restored);
        // Muted at 0, an unmute alone would stay silent, so the key brings back the remembered
        // volume as it is: 30 gives 30, not 35. A restored 0 gives 1, the lowest audible value
        // here, and not the 100 of the case before.
        setState(0, true);
        tap(upKey, +1);
        EXPECT_EQ(playback->state().volume, each.expected);
        EXPECT_FALSE(playback->state().isMuted);
        EXPECT_FALSE(indicator().isMuted());
    }
}

TEST_F(VolumeCoordinatorTest, LouderWhileMutedOnlyUnmutesAndQuieterLowersAndStaysMuted)
{
    // Muted, the volume of 50 is still there. Louder only gives the sound back at that level,
    // while quieter moves it to 45 and leaves the mute alone, so turning down never makes a sound
    // appear.
    setState(50, true);
    volume.increase();
    EXPECT_EQ(playback->state().volume, 50);
    EXPECT_TRUE(playback->volumes.empty()) << "no step";
    EXPECT_FALSE(playback->state().isMuted);

    setState(50, true);
    volume.decrease();
    EXPECT_EQ(playback->state().volume, 45);
    EXPECT_TRUE(playback->state().isMuted);
    EXPECT_TRUE(indicator().isMuted());
}

TEST_F(VolumeCoordinatorTest, MutingAtZeroKeepsTheLastAudibleVolumeForUnmuting)
{
    setState(40);
    // observe() hands the coordinator the engine's state. The 40 is remembered as the last audible
    // volume, and the 0 observed next does not replace it.
    volume.observe(playback->state());
    setState(0);
    volume.observe(playback->state());
    volume.toggleMute();
    EXPECT_TRUE(playback->state().isMuted);
    EXPECT_EQ(volume.lastNonzeroVolume(), 40);
    volume.toggleMute();
    EXPECT_FALSE(playback->state().isMuted);
    // The second toggle restores 40 as well as the sound. Unmuting at the engine's own 0 would
    // have changed nothing to hear.
    EXPECT_EQ(playback->state().volume, 40);
}

TEST_F(VolumeCoordinatorTest, AHeldKeyKeepsTheIndicatorAndItsReleaseHidesItAfterTheDelayAndTheSlide)
{
    struct Case {
        const char* name;
        std::function<void(VolumeCoordinator&)> press;
        std::function<void(VolumeCoordinator&)> release;
        // From the release to the start of the hide delay: a volume key
        // settles on the grid first.
        double settling;
    };
    const std::vector<Case> cases {
        { "Mute",
            [](VolumeCoordinator& v) {
                // The same order as in the window's test of the M key: end a volume key's motion,
                // toggle the mute, then begin the hold that keeps the indicator up.
                v.endActiveKeyboardAdjustment();
                v.toggleMute();
                v.beginMuteKeyHold();
            },
            [](VolumeCoordinator& v) { v.endMuteKeyHold(); }, 0 },
        { "Up", [](VolumeCoordinator& v) { v.beginKeyboardAdjustment(upKey, +1, KeyModifierFlags::none); },
            [](VolumeCoordinator& v) { v.endKeyboardAdjustment(upKey); }, 0.2 },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Clears the mute too, which the Mute case leaves switched on for the case after it.
        setState(50);
        each.press(volume);
        // More than three times the hide delay, so only the hold can be what keeps the indicator
        // visible.
        advance(10);
        EXPECT_FALSE(indicator().isHidden()) << "held";
        EXPECT_EQ(indicator().opacity().presentationValue(), 1);
        each.release(volume);
        // Counted from the release of Up, hiding starts at 0.2 + 3 = 3.2 s and ends at 3.533 s.
        // The checks fall at 3.19 s, still opaque, at 3.503 s, near the end of the slide, and at
        // 3.553 s, gone. For Mute each is 0.2 s earlier.
        advance(each.settling + hideDelay - 0.01);
        EXPECT_EQ(indicator().opacity().presentationValue(), 1) << "before the delay";
        advance(slide - 0.02);
        EXPECT_FALSE(indicator().isHidden()) << "sliding away";
        EXPECT_GT(indicator().frame().x(), restingFrame().x());
        advance(0.05);
        EXPECT_TRUE(indicator().isHidden()) << "gone";
        EXPECT_EQ(indicator().frame(), restingFrame()) << "back at rest, hidden";
        volume.cancelAndHide();
    }
}

TEST_F(VolumeCoordinatorTest, TheIndicatorSlidesInToTheGeometrysFrameAndAShowWhileLeavingGoesOnFromThere)
{
    setState(50);
    volume.increase();
    EXPECT_FALSE(indicator().isHidden());
    EXPECT_EQ(indicator().opacity().presentationValue(), 0) << "from transparent";
    EXPECT_EQ(indicator().frame(), restingFrame().translated(10, 0)) << "and 10 points to the right";
    advance(slide / 2);
    // Half the time has passed, so a linear fade would stand at 0.5. More than that means the
    // motion starts fast and slows down.
    EXPECT_GT(indicator().opacity().presentationValue(), 0.5) << "easing out";
    advance(slide);
    EXPECT_EQ(indicator().frame(), restingFrame());
    EXPECT_EQ(indicator().opacity().presentationValue(), 1);
    EXPECT_EQ(indicator().presentation().labelText(), "55%");

    // Halfway out, a change brings it back from where it stands.
    advance(hideDelay - slide);
    // The hide delay counts from the change, not from the end of the slide in. The advances add up
    // to 0.1665 + 0.333 + 2.667 = 3.1665 s, which is 3 s plus half a slide, so the indicator is
    // caught about midway out.
    const double leavingOpacity = indicator().opacity().presentationValue();
    const double leavingX = indicator().frame().x();
    ASSERT_LT(leavingOpacity, 1);
    ASSERT_GT(leavingOpacity, 0);
    volume.increase();
    // No time has passed since the change, so the values have to be equal: the new slide starts
    // from the current opacity and position, without a jump to the hidden or the resting ones.
    EXPECT_EQ(indicator().opacity().presentationValue(), leavingOpacity);
    EXPECT_EQ(indicator().frame().x(), leavingX);
    advance(slide + 0.01);
    EXPECT_FALSE(indicator().isHidden()) << "the old slide's end hides nothing";
    EXPECT_EQ(indicator().frame(), restingFrame());
    EXPECT_EQ(indicator().opacity().presentationValue(), 1);
    EXPECT_EQ(indicator().presentation().labelText(), "60%");
}

TEST_F(VolumeCoordinatorTest, ATransitionOrAnUnloadHidesAtOnceAndAbandonsTheMotionWithoutACommit)
{
    // The scroll's moves wait for their commit, which an abandoned one never gets.
    changePolicy([](AppPolicy::Configuration& policy) { policy.volume.gesture.commitFrequency = 2; });
    struct Case {
        const char* name;
        std::function<void(VolumeCoordinator&)> start;
    };
    const std::vector<Case> cases {
        { "a held key", [](VolumeCoordinator& v) { v.beginKeyboardAdjustment(upKey, +1, KeyModifierFlags::none); } },
        { "a scroll", [](VolumeCoordinator& v) { v.handleGesture(3, false); } },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        setState(50);
        each.start(volume);
        advance(0.1);
        // Counted before the cancel, since a held key may have committed by now. Only commits made
        // after cancelAndHide() would change the count.
        const auto committed = playback->volumes.size();
        volume.cancelAndHide();
        EXPECT_TRUE(indicator().isHidden());
        // The release still arrives after the cancel and must find nothing to finish. In the
        // scroll case it ends a key that was never pressed.
        volume.endKeyboardAdjustment(upKey);
        // Longer than the settling, a scroll's quiet period and the hide delay together, so a
        // timer left running would show up as a commit, a gesture end or a visible indicator.
        advance(5);
        EXPECT_EQ(playback->volumes.size(), committed) << "no final commit";
        EXPECT_TRUE(indicator().isHidden());
        EXPECT_EQ(gesturesEnded, 0);
    }
    // During a transition a key starts nothing.
    transitioning = true;
    playback->volumes.clear();
    // Press and release both fall within the transition, so neither may reach the engine or show
    // the indicator.
    tap(upKey, +1);
    EXPECT_TRUE(playback->volumes.empty());
    EXPECT_TRUE(indicator().isHidden());
}

TEST_F(VolumeCoordinatorTest, TheDraggedFilesEngineGetsEveryCommitAndMuteChange)
{
    // Assigned after the coordinator was built, as when a drag begins later. The coordinator asks
    // for the second engine through its connection.
    mirrored = std::make_shared<VolumeEngine>();
    setState(50);
    tap(upKey, +1);
    volume.beginKeyboardAdjustment(downKey, -1, KeyModifierFlags::none);
    // A key held for a second keeps moving the volume and commits along the way. These commits
    // lift the count above 5, which single steps alone would not reach.
    advance(1);
    volume.endKeyboardAdjustment(downKey);
    advance(0.5);
    volume.decrease();
    volume.handleGesture(-4, true);
    advance(0.1);
    volume.toggleMute();
    ASSERT_GT(playback->volumes.size(), 5u);
    // Comparing the whole lists checks number, order and values at once, so a commit that is
    // skipped, doubled or rounded differently on one engine fails.
    EXPECT_EQ(mirrored->volumes, playback->volumes);
    EXPECT_EQ(store.volume(), playback->volumes.back());
    EXPECT_TRUE(mirrored->state().isMuted);
    volume.toggleMute();
    EXPECT_FALSE(mirrored->state().isMuted);
}

TEST_F(VolumeCoordinatorTest, AVolumeThatIsNotANumberCommitsSilence)
{
    // NaN falls to 0 rather than to the old or the full volume, while infinity is simply held at
    // the top of the scale, 100. NaN equals nothing, itself included, so one that got through to
    // the engine or the store would fail the comparison.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double state;
        std::function<void(VolumeCoordinator&)> change;
        double expected;
    };
    const std::vector<Case> cases {
        { "Louder from NaN", nan, [](VolumeCoordinator& v) { v.increase(); }, 0 },
        { "Down from NaN", nan, [](VolumeCoordinator& v) { v.beginKeyboardAdjustment(downKey, -1, {}); }, 0 },
        { "a scroll of NaN", 50, [nan](VolumeCoordinator& v) { v.handleGesture(nan, true); }, 0 },
        { "a scroll of infinity", 50, [infinity](VolumeCoordinator& v) { v.handleGesture(infinity, true); }, 100 },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // The store starts each case at 50, so the 0 or 100 read from it at the end must have been
        // written by this change.
        store.setVolume(50);
        setState(each.state);
        playback->volumes.clear();
        each.change(volume);
        advance(0.5);
        ASSERT_FALSE(playback->volumes.empty());
        EXPECT_EQ(playback->volumes.back(), each.expected);
        EXPECT_EQ(store.volume(), each.expected);
        volume.cancelAndHide();
    }
}

TEST_F(VolumeCoordinatorTest, AScrollMovesTheVolumeAndEndsAfterItsQuietPeriod)
{
    setState(50);
    // Scroll amounts add up in points of volume: 50 + 2 + 3 = 55, committed and shown without any
    // time passing.
    volume.handleGesture(2, false);
    volume.handleGesture(3, false);
    EXPECT_EQ(playback->state().volume, 55);
    EXPECT_EQ(indicator().presentation().labelText(), "55%");
    // The quiet period counts from the last scroll and lies between the two checks: at 0.14 s the
    // gesture still runs, at 0.16 s it has ended and its motion is gone.
    advance(0.14);
    EXPECT_EQ(gesturesEnded, 0);
    ASSERT_NE(volume.gestureMotion(), nullptr);
    advance(0.02);
    EXPECT_EQ(gesturesEnded, 1);
    EXPECT_EQ(volume.gestureMotion(), nullptr);
    advance(hideDelay + slide + 0.01);
    EXPECT_TRUE(indicator().isHidden());

    // A first scroll up while muted only unmutes; the next one moves.
    setState(30, true);
    volume.handleGesture(5, false);
    EXPECT_FALSE(playback->state().isMuted);
    EXPECT_EQ(playback->state().volume, 30);
    // The scroll that unmuted used up its 5 points, so this one moves from 30 to 35 and not to 40.
    // Its true marks the end of the scroll, which is why the gesture ends within 0.01 s instead of
    // waiting for the quiet period.
    volume.handleGesture(5, true);
    advance(0.01);
    EXPECT_EQ(playback->state().volume, 35);
    EXPECT_EQ(gesturesEnded, 2) << "an ended scroll finishes at once";

    // Switched off (and stored so), scrolls change nothing.
    volume.toggleGestureEnabled();
    EXPECT_FALSE(store.isVolumeGestureControlEnabled());
    playback->volumes.clear();
    volume.handleGesture(5, true);
    advance(0.5);
    EXPECT_TRUE(playback->volumes.empty());
}

TEST_F(VolumeCoordinatorTest, WithoutMediaOrWithTheControlsHiddenNothingShows)
{
    playback->values.state.url.reset();
    volume.increase();
    volume.toggleMute();
    tap(upKey, +1);
    // calls() covers more than the volume, so this also rules out that the mute toggle reached an
    // engine without media.
    EXPECT_TRUE(playback->calls().empty());
    EXPECT_TRUE(indicator().isHidden());

    // Hidden controls: the volume changes, the indicator stays away.
    playback->values.state.url = "/media/clip.mp4";
    presentationAllowed = false;
    setState(50);
    volume.increase();
    EXPECT_EQ(playback->state().volume, 55);
    EXPECT_TRUE(indicator().isHidden());
}

TEST_F(VolumeCoordinatorTest, TheProjectionsIndicatorFollowsOnlyWhileProjecting)
{
    QWidget projectionContent;
    projectionContent.resize(1920, 1080);
    volume.projectionIndicatorView().setParent(&projectionContent);
    bool projecting = false;
    int projectionLayouts = 0;
    // The coordinator asks this through a callback, so the local flag can be flipped later without
    // setting it again.
    volume.setProjectionIsActive([&] { return projecting; });
    volume.setLayoutProjectionIndicator([&] {
        ++projectionLayouts;
        volume.projectionIndicatorView().layout(QRectF(projectionContent.rect()));
    });
    setState(50);
    volume.increase();
    EXPECT_TRUE(volume.projectionIndicatorView().isHidden());
    // The projection's view keeps its initial 100 while the main indicator already shows 55.
    EXPECT_EQ(volume.projectionIndicatorView().volume(), 100) << "untouched";

    projecting = true;
    // Flipping the flag sends no notice. This call is what lays out the projection's view, brings
    // it to the current 55 and shows it, without waiting for the next change of volume.
    volume.synchronizeProjectionIndicator();
    EXPECT_EQ(projectionLayouts, 1);
    EXPECT_FALSE(volume.projectionIndicatorView().isHidden());
    EXPECT_EQ(volume.projectionIndicatorView().volume(), 55);
    volume.increase();
    advance(slide + 0.01);
    EXPECT_EQ(volume.projectionIndicatorView().volume(), 60);
    EXPECT_EQ(volume.projectionIndicatorView().frame(),
        VolumeIndicatorGeometry::frame(QSizeF(projectionContent.size())));
    advance(hideDelay + slide + 0.01);
    EXPECT_TRUE(volume.projectionIndicatorView().isHidden());
    // projectionContent is a local and dies before the fixture's coordinator. Still its child, the
    // view would be deleted with it while the coordinator goes on using it.
    volume.projectionIndicatorView().setParent(nullptr);
}

} // namespace
} // namespace orvan
