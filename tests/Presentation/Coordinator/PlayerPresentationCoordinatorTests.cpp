// What of the player window shows when: the control strip, the title strip,
// the cursor, the keyboard seek indicator and the status line's messages,
// and the subtitles' lift, on the real views and the real geometry over a
// fake playback, with time moved by hand.
#include "ManualScheduler.hpp"
#include "PolicyOverride.hpp"
#include "Presentation/Coordinator/PlayerPresentationCoordinator.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Geometry/PlayerGeometryCoordinator.hpp"
#include "Window/Views/Controls/ControlsView.hpp"
#include "Window/Views/HUD/StatusDisplayView.hpp"
#include "WindowOnFakePlayback.hpp"

#include <QGraphicsOpacityEffect>

#include <gtest/gtest.h>

#include <algorithm>

namespace orvan {
namespace {

// An automated run the test starts and ends.
class SettableRun final : public AutomatedPlaybackDiagnosticsCoordinating {
public:
    // Keeps a reference to the caller's flag, so flipping that flag changes isRunning() at once
    // but tells nobody. A test has to call automatedDiagnosticsVisibilityChanged() afterwards for
    // the coordinator to act on it. The flag must outlive this object.
    explicit SettableRun(bool& running)
        : running_(running)
    {
    }
    void start() override { }
    void cancel() override { }
    bool isRunning() const override { return running_; }
    std::optional<int> progressPercent() const override { return std::nullopt; }

private:
    bool& running_;
};

// Builds a real controller with the real geometry and presentation coordinators over a fake
// playback. The coordinator sees the outside world through three members the tests set by hand:
// focused, pointer and running. Tests call the coordinator's inputs directly, then move the
// scheduler and look at the views.
class Presentation : public test::WithPolicy, public test::WindowOnFakePlayback {
protected:
    void SetUp() override
    {
        // The local variable hides the member function of the same name within its own
        // initializer, so the call needs this->.
        PlayerCoordinatorFactory factory = this->factory();
        factory.geometry = [](PlayerWindowController& player) { return std::make_unique<PlayerGeometryCoordinator>(player); };
        // The run gets the fixture's own flag by reference, so a test can switch the run on and
        // off after the controller has been built.
        factory.automatedDiagnostics = [this](PlayerWindowController&) { return std::make_unique<SettableRun>(running); };
        factory.presentation = [this](PlayerWindowController& player) {
            // Both callbacks read the fixture's members each time they are called. A test can
            // therefore change focus or pointer at any moment without telling the coordinator.
            auto made = std::make_unique<PlayerPresentationCoordinator>(player,
                PlayerPresentationEnvironment {
                    .isAppActiveAndWindowKey = [this] { return focused; },
                    .pointerLocation = [this] { return pointer; },
                });
            // The raw pointer is taken before ownership leaves with the return value. It stays
            // usable until the controller is released in TearDown.
            coordinator = made.get();
            return made;
        };
        makeController(std::move(factory), &scheduler);
        // The frame spans 100 to 819 across and 100 to 639 down, so the pointer at (400, 300)
        // starts inside it. Its 4:3 shape is also that of the default 640×480 video.
        window().setGeometry(100, 100, 720, 540);
        pointer = QPointF(400, 300);
    }

    // Members of this class are destroyed before those of its bases. The controller is released
    // here, while the scheduler, the flags and the pointer its callbacks read still exist.
    void TearDown() override { releaseController(); }

    PlayerWindow& window() const { return controller->playerWindow(); }
    ControlsView& strip() const { return controller->controlsView(); }
    PlayerPresentationCoordinator& presentation() const { return *coordinator; }
    bool stripShown() const { return strip().isVisuallyShown(); }
    bool indicatorShown() const { return strip().isKeyboardSeekIndicatorShown(); }
    // isVisibleTo asks whether the strip would show if the window did, so the answer does not
    // depend on the window being on screen.
    bool titleStripShown() const { return window().titleStrip().isVisibleTo(&window()); }
    // Qt sets WA_SetCursor when a widget is given a cursor of its own and clears it on
    // unsetCursor. Both conditions together tell a blank cursor in force from one that has been
    // given back.
    bool cursorBlank() const { return window().testAttribute(Qt::WA_SetCursor) && window().cursor().shape() == Qt::BlankCursor; }

    static PlaybackState video(double width = 640, double height = 480)
    {
        return WindowOnFakePlayback::video("clip.mp4", width, height);
    }
    static PlaybackState audio() { return WindowOnFakePlayback::audio("tone.m4a"); }
    void advance(double seconds) { scheduler.advance(seconds); }

    // The lifts the playback was handed, in order.
    std::vector<std::string> lifts() const
    {
        std::vector<std::string> found;
        // The prefix with its opening parenthesis is 24 characters long, and the closing one makes
        // 25. "setSubtitleMarginOffset(80)" has 27 characters, so substr(24, 2) gives "80".
        for (const auto& call : playback->calls()) {
            if (call.starts_with("setSubtitleMarginOffset("))
                found.push_back(call.substr(24, call.size() - 25));
        }
        return found;
    }

    test::ManualScheduler scheduler;
    bool running = false;
    bool focused = true;
    QPointF pointer;
    PlayerPresentationCoordinator* coordinator = nullptr;
};

// Sound differs from video in two ways here: moves and states bring the strip back, and none of
// the usual triggers arms a hide. An explicit hideControls() still works, which lets the test see
// each return.
TEST_F(Presentation, SoundShowsItsControlsOnEveryMoveAndStateAndNeverFadesTheChrome)
{
    publish(audio());
    EXPECT_TRUE(stripShown());
    // The window is a strip's height now.
    pointer = window().geometry().center();
    presentation().pointerExitedPlayer();
    presentation().hideControls();
    EXPECT_FALSE(stripShown());
    // One second is well past the end of a chrome fade, so a fade started by the hide would have
    // removed the title strip by now.
    advance(1);
    EXPECT_TRUE(titleStripShown()) << "the chrome stays for sound";
    presentation().mouseMoved(false);
    EXPECT_TRUE(stripShown());
    presentation().hideControls();
    publish(audio());
    EXPECT_TRUE(stripShown()) << "every state";
    // For video, leaving the strip or ending a scrub starts the way to a hide. For sound these
    // calls and a direct request must leave no hide armed, and the 10 s that follow confirm that
    // none runs.
    presentation().pointerExitedControls();
    presentation().finishScrubbing();
    presentation().scheduleControlsHide(false);
    EXPECT_FALSE(presentation().isControlsHideArmed());
    advance(10);
    EXPECT_TRUE(stripShown());
    EXPECT_TRUE(titleStripShown());
}

// Each input that could bring up the strip or the indicator is tried in turn with nothing open.
// The title strip has to stay, since an empty window still needs its chrome.
TEST_F(Presentation, WithoutMediaTheStripNeverShows)
{
    presentation().showControls();
    presentation().mouseMoved(false);
    presentation().pointerEnteredControls();
    presentation().beginScrubbing();
    presentation().showStatus("Hello", std::nullopt);
    EXPECT_FALSE(stripShown());
    EXPECT_FALSE(indicatorShown());
    EXPECT_TRUE(titleStripShown());
}

TEST_F(Presentation, APointerRestingOnTheStripKeepsTheControlsAndLeavingItArmsTheHide)
{
    publish(video());
    ASSERT_TRUE(stripShown()) << "a new video shows them";
    presentation().pointerEnteredControls();
    presentation().mouseMoved(true);
    // Sixty seconds is twenty times the 3 s hide delay, so a timer left running under the resting
    // pointer would show up here.
    advance(60);
    EXPECT_TRUE(stripShown());
    EXPECT_TRUE(titleStripShown());

    presentation().pointerExitedControls();
    // The checks at 2.9 s and 3.1 s after leaving the strip enclose the 3 s delay from both sides.
    advance(2.9);
    EXPECT_TRUE(stripShown());
    advance(0.2);
    EXPECT_FALSE(stripShown());
    EXPECT_TRUE(titleStripShown()) << "fading";
    // The chrome fades after the strip has gone. At 3.1 s it is still on its way out, and at 3.5 s
    // the title strip is hidden.
    advance(0.4);
    EXPECT_FALSE(titleStripShown());
}

TEST_F(Presentation, LeavingTheWindowHidesAtOnceExceptWhileScrubbing)
{
    publish(video());
    presentation().mouseMoved(false);
    // A scrub has two halves that the test must keep in step: the state the fake playback reports
    // and the call to the coordinator. The state is set first, so the coordinator finds the scrub
    // already running.
    playback->values.isScrubbing = true;
    presentation().beginScrubbing();
    presentation().pointerExitedPlayer();
    EXPECT_TRUE(stripShown());
    EXPECT_FALSE(presentation().pointerIsInsidePlayer());
    EXPECT_FALSE(presentation().isControlsHideArmed());
    // The state falls before finishScrubbing(), so that call finds no scrub left to protect the
    // controls. The pointer left earlier, and the hide put off then happens now, without the 3 s
    // delay.
    playback->values.isScrubbing = false;
    presentation().finishScrubbing();
    EXPECT_FALSE(stripShown()) << "the scrub ended outside";

    presentation().mouseMoved(false);
    ASSERT_TRUE(stripShown());
    presentation().pointerExitedPlayer();
    EXPECT_FALSE(stripShown());
    // A move reported while the pointer is already outside is a leave.
    presentation().showControls();
    // This point lies above and to the left of the frame's corner at (100, 100).
    pointer = QPointF(50, 50);
    presentation().mouseMoved(false);
    EXPECT_FALSE(stripShown());
}

// Holds are counted, not stored as one flag: two begins and one end leave a count of 1. While the
// count is above 0 the indicator has no time limit, and the 3 s start with the last end.
TEST_F(Presentation, OverlappingHoldsKeepTheIndicatorUntilTheLastEnds)
{
    publish(video());
    presentation().hideControls();
    presentation().beginKeyboardSeekIndicatorHold();
    presentation().beginKeyboardSeekIndicatorHold();
    presentation().endKeyboardSeekIndicatorHold();
    EXPECT_TRUE(presentation().isKeyboardSeekIndicatorHeld());
    advance(10);
    EXPECT_TRUE(indicatorShown());
    EXPECT_FALSE(stripShown()) << "the indicator is no shown controls";

    presentation().endKeyboardSeekIndicatorHold();
    EXPECT_EQ(presentation().keyboardSeekIndicatorHoldCount(), 0);
    advance(2.9);
    EXPECT_TRUE(indicatorShown());
    advance(0.2);
    EXPECT_FALSE(indicatorShown());

    // An end without a begin must leave the count at 0. At −1 the next begin would only reach 0
    // and hold nothing.
    presentation().endKeyboardSeekIndicatorHold();
    EXPECT_EQ(presentation().keyboardSeekIndicatorHoldCount(), 0) << "never below 0";
}

TEST_F(Presentation, AMessageShowsTheStripForItsTimeAndASecondRestartsBoth)
{
    publish(video());
    presentation().hideControls();
    presentation().showStatus("Subtitles: English", std::string("captions.bubble"));
    EXPECT_TRUE(indicatorShown());
    EXPECT_EQ(controller->statusDisplayView().displayedText(), QStringLiteral("Subtitles: English"));
    // The second message comes 1.5 s after the first. At the next two checks it is 1.0 s and 2.1 s
    // old, so the strip must outlast the first and be gone by the second.
    advance(1.5);
    presentation().showStatus("Subtitles: Off", std::string("captions.bubble"));
    advance(1.0);
    EXPECT_TRUE(indicatorShown()) << "2.5 s after the first";
    advance(1.1);
    EXPECT_FALSE(indicatorShown());
    advance(1);
    // The text is checked a second later than the strip, 3.1 s after the message. The test asks
    // only that the message is gone, not what stands in its place.
    EXPECT_NE(controller->statusDisplayView().displayedText(), QStringLiteral("Subtitles: Off"));
}

TEST_F(Presentation, KeptHiddenNothingShowsTheStripForVideoButSoundStillShowsIt)
{
    publish(video());
    presentation().toggleControls();
    ASSERT_EQ(presentation().controlVisibilityPolicy(), ControlVisibilityPolicy::alwaysHidden);
    EXPECT_FALSE(stripShown());
    // The inputs run one after another with nothing undone between them. The scrub and the hold
    // are still open when the later ones arrive, so the list also tests their combination.
    const std::vector<std::pair<std::string, std::function<void()>>> inputs {
        { "move", [&] { presentation().mouseMoved(false); } },
        { "enter strip", [&] { presentation().pointerEnteredControls(); } },
        { "scrub", [&] { presentation().beginScrubbing(); } },
        { "message", [&] { presentation().showStatus("Hello", std::nullopt); } },
        { "hold", [&] { presentation().beginKeyboardSeekIndicatorHold(); } },
        { "state", [&] { publish(video()); } },
    };
    for (const auto& [name, input] : inputs) {
        input();
        EXPECT_FALSE(stripShown()) << name;
        EXPECT_FALSE(indicatorShown()) << name;
    }
    // The choice to keep the controls hidden is still in force here. Sound overrides it both on
    // its first state and on a later move.
    publish(audio());
    EXPECT_TRUE(stripShown());
    presentation().hideControls();
    // Sound has made the window lower, so the pointer is put back into it. With the pointer
    // outside, the move would count as a leave.
    pointer = window().geometry().center();
    presentation().mouseMoved(false);
    EXPECT_TRUE(stripShown());
}

TEST_F(Presentation, TheCursorHidesOnlyInThePresentationAndEveryHideIsUndoneOnce)
{
    publish(video());
    presentation().hideControls();
    // Ten seconds in a window is well past any delay the cursor has in the presentation, so none
    // can be running here.
    advance(10);
    EXPECT_FALSE(presentation().isCursorHidden()) << "windowed";
    EXPECT_FALSE(cursorBlank());

    presentation().toggleFullScreen();
    ASSERT_TRUE(controller->geometry().isPresentationMode());
    // The controls are already hidden on entry, so only the cursor's own delay of 2 s counts. The
    // checks fall at 1.9 s and 2.1 s.
    advance(1.9);
    EXPECT_FALSE(presentation().isCursorHidden());
    advance(0.2);
    EXPECT_TRUE(presentation().isCursorHidden()) << "2 s after the controls";
    EXPECT_TRUE(cursorBlank());

    // Entering has changed the window's frame, so the centre is taken anew to place the pointer
    // surely inside.
    pointer = window().geometry().center();
    presentation().mouseMoved(false);
    EXPECT_FALSE(presentation().isCursorHidden());
    EXPECT_FALSE(cursorBlank());
    // Inside with the pointer, the hide of the controls takes the cursor along.
    advance(3.1);
    EXPECT_FALSE(stripShown());
    EXPECT_TRUE(presentation().isCursorHidden());
    // The window losing the focus.
    controller->windowKeyChanged(false);
    EXPECT_FALSE(presentation().isCursorHidden());
    // The cursor is already back after the loss of focus. A further show must change nothing, as a
    // second undo of the same hide would.
    presentation().showCursor();
    EXPECT_FALSE(cursorBlank());

    // The flag alone does nothing: updateCursorPolicy() makes the coordinator read it, and without
    // focus no hide may be armed.
    focused = false;
    presentation().updateCursorPolicy();
    EXPECT_FALSE(presentation().isCursorHideArmed()) << "not while another window has the focus";
    focused = true;
    presentation().toggleFullScreen();
    advance(10);
    EXPECT_FALSE(presentation().isCursorHidden()) << "windowed again";
}

// The menu's "Controls" and "Time Scale" items: enabled, titled and checked
// by the rules the coordinator keeps.
TEST_F(Presentation, TheMenusControlsAndTimeScaleItemsFollowThePolicy)
{
    // The items carry only their action. validateMenuItem() returns whether the item is enabled
    // and writes its title and check mark into the state passed in.
    MenuItemState controls { "toggleControls:", {}, {}, std::nullopt };
    MenuItemState timeScale { "toggleTimeScale:", {}, {}, std::nullopt };
    EXPECT_FALSE(controller->validateMenuItem(controls)) << "no video";
    publish(video());
    EXPECT_TRUE(controller->validateMenuItem(controls));
    EXPECT_EQ(controls.title, "Hide Controls");
    controller->perform(controls);
    EXPECT_EQ(presentation().controlVisibilityPolicy(), ControlVisibilityPolicy::alwaysHidden);
    EXPECT_FALSE(stripShown());
    // This call is made for the title it writes, not for its result.
    controller->validateMenuItem(controls);
    EXPECT_EQ(controls.title, "Show Controls");
    EXPECT_FALSE(controller->validateMenuItem(timeScale)) << "kept hidden, video";

    controller->perform(controls);
    EXPECT_TRUE(stripShown());
    ASSERT_TRUE(controller->validateMenuItem(timeScale));
    // The starting value is read, not assumed, so the test checks that the command flips the view
    // and the store whichever way the setting begins.
    const bool shown = strip().showsTimeScale();
    EXPECT_EQ(timeScale.checked, shown);
    controller->perform(timeScale);
    EXPECT_EQ(strip().showsTimeScale(), !shown);
    EXPECT_EQ(store->showsTimeScale(), !shown) << "stored";
}

TEST_F(Presentation, AChromeFadeOvertakenByShowingTheControlsLeavesTheTitleStrip)
{
    publish(video());
    presentation().hideControls();
    advance(0.1);
    presentation().showControls();
    // Had the fade's end still acted after being overtaken, the title strip would have vanished
    // within this second.
    advance(1);
    EXPECT_TRUE(titleStripShown());
    // The overtaken fade's end comes while a newer one runs: it is not that one's.
    presentation().hideControls();
    advance(0.1);
    presentation().showControls();
    presentation().hideControls();
    // The first fade began 0.2 s ago and the second 0.1 s ago. The end of the first must not hide
    // the strip on behalf of the second, which is still under way.
    advance(0.1);
    EXPECT_TRUE(titleStripShown());
    presentation().showControls();
    advance(1);
    // Being visible is not enough: a fade broken off halfway could leave the strip translucent, so
    // its opacity has to be back at exactly 1. The cast gives null for a missing or different
    // effect, hence the assertion first.
    const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(window().titleStrip().graphicsEffect());
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->opacity(), 1);
}

TEST_F(Presentation, AnAutomatedRunKeepsTheControlsUpAndTheyHideAfterItWhateverTheChoice)
{
    publish(video());
    presentation().toggleControls();
    running = true;
    // The flag is already set when the coordinator is told, and the run then outranks the choice
    // to keep the controls hidden. A hide, a leave and a minute's wait have no effect while it
    // lasts.
    presentation().automatedDiagnosticsVisibilityChanged();
    EXPECT_TRUE(stripShown());
    presentation().hideControls();
    presentation().pointerExitedPlayer();
    advance(60);
    EXPECT_TRUE(stripShown());

    running = false;
    presentation().automatedDiagnosticsVisibilityChanged();
    EXPECT_EQ(presentation().controlVisibilityPolicy(), ControlVisibilityPolicy::alwaysHidden);
    // The end of the run does not hide the controls at once but starts the usual 3 s, checked at
    // 2.9 s and 3.1 s. The earlier choice has survived the run.
    advance(2.9);
    EXPECT_TRUE(stripShown());
    advance(0.2);
    EXPECT_FALSE(stripShown());
}

// A 4:3 picture filling 720×540: the strip of 60 covers 80 of its 720
// lines; the lift rises over 0.2 s and sinks over 0.333 s.
TEST_F(Presentation, TheLiftFollowsTheStripOnEveryTick)
{
    publish(video(640, 480));
    presentation().hideControls();
    advance(1);
    // The ticks below get their times as arguments and the scheduler stands still. The lift can be
    // sampled exactly while no hide timer runs in between.
    const double start = scheduler.now();
    // With the controls hidden this hands over the first value, 0. The strip's target is 80, since
    // 540 points show 720 lines and 60 × 720 / 540 = 80.
    presentation().settleSubtitleControlAvoidance();
    presentation().showControls();
    presentation().updateSubtitleControlAvoidance(start);
    // Halfway through the rise the lift is at 70, seven eighths of 80 and not 40: it starts fast
    // and slows down. The tick at 0.3 s adds no entry because the value has not changed.
    presentation().updateSubtitleControlAvoidance(start + 0.1);
    presentation().updateSubtitleControlAvoidance(start + 0.2);
    presentation().updateSubtitleControlAvoidance(start + 0.3);
    EXPECT_EQ(lifts(), (std::vector<std::string> { "0", "70", "80" })) << "nothing new at rest";

    presentation().hideControls();
    const double sink = start + 1;
    presentation().updateSubtitleControlAvoidance(sink);
    // A quarter of the way into the sink only a sixteenth is gone, 5 of 80, which leaves 75. The
    // last tick lies far past the end and must land on 0 without overshooting.
    presentation().updateSubtitleControlAvoidance(sink + 0.333 / 4);
    presentation().updateSubtitleControlAvoidance(sink + 1);
    EXPECT_EQ(lifts(), (std::vector<std::string> { "0", "70", "80", "75", "0" }));
}

TEST_F(Presentation, ASettleHandsOverTheValueEvenWhenItIsUnchanged)
{
    publish(video(640, 480));
    presentation().updateSubtitleControlAvoidance(scheduler.now());
    presentation().updateSubtitleControlAvoidance(scheduler.now() + 1);
    ASSERT_EQ(lifts(), (std::vector<std::string> { "0", "80" }));
    // Ticks pass on a value only when it differs from the last one, but a settle repeats it, hence
    // the second 80.
    presentation().settleSubtitleControlAvoidance();
    EXPECT_EQ(lifts(), (std::vector<std::string> { "0", "80", "80" }));
}

TEST_F(Presentation, AnIncomingVideoStartsWithTheLiftItsControlsWillHave)
{
    const QSizeF viewport(720, 540);
    const std::optional<QSizeF> picture(QSizeF(640, 480));
    // Nothing is open yet, but a new video shows its controls. The answer is therefore already the
    // full 80 for a 4:3 picture in this viewport.
    EXPECT_EQ(presentation().initialSubtitleOffset(viewport, picture), 80) << "into the empty window";

    publish(video());
    presentation().hideControls();
    // With this set, the incoming video inherits the present state of the controls, so the answer
    // follows whether they are shown: 0 when hidden, 80 when shown.
    recording.preservesControlsDuringTransition = true;
    EXPECT_EQ(presentation().initialSubtitleOffset(viewport, picture), 0) << "hidden, and kept so";
    presentation().showControls();
    EXPECT_EQ(presentation().initialSubtitleOffset(viewport, picture), 80) << "shown, and kept so";

    presentation().toggleControls();
    recording.preservesControlsDuringTransition = false;
    EXPECT_EQ(presentation().initialSubtitleOffset(viewport, picture), 0) << "kept hidden";
    // Asking for the starting lift must remain a pure question. In the whole test no lift may have
    // reached the playback.
    EXPECT_TRUE(std::ranges::none_of(playback->calls(), [](const std::string& call) {
        return call.starts_with("setSubtitleMarginOffset");
    })) << "nothing handed over";
}

// The X server reports no pointer moves over other windows: in the
// presentation of video the pointer's place is polled, and nowhere else.
TEST_F(Presentation, ThePointerIsPolledOnlyInThePresentationOfVideoAndItsLeftEdgeHidesTheControls)
{
    publish(video());
    EXPECT_FALSE(presentation().isGlobalPointerPolled()) << "windowed";
    presentation().toggleFullScreen();
    ASSERT_TRUE(controller->geometry().isPresentationMode());
    EXPECT_TRUE(presentation().isGlobalPointerPolled());
    presentation().showControls();
    ASSERT_TRUE(stripShown());
    advance(0.2);
    EXPECT_TRUE(stripShown()) << "the pointer has not moved";
    const QRect screen = window().geometry();
    // This is the window's own leftmost column, still within its frame, yet the presentation
    // counts it as outside. No move is reported, so only the poll can notice it, and 0.05 s has to
    // be enough for one.
    pointer = QPointF(screen.left(), screen.center().y());
    advance(0.05);
    EXPECT_FALSE(stripShown());
    presentation().toggleFullScreen();
    EXPECT_FALSE(presentation().isGlobalPointerPolled());
    publish(audio());
    presentation().toggleFullScreen();
    EXPECT_FALSE(presentation().isGlobalPointerPolled()) << "sound is never presented";
}

} // namespace
} // namespace orvan
