// The player window's keys and focus on Qt's offscreen platform, over a fake
// playback with the real geometry, presentation and navigation: which keys
// the window keeps from the menus and the router, what it traces, what
// losing the focus undoes, and the host the automated diagnostics drive.
#include "Controls/Keys/PlayerKeyBindingRouter.hpp"
#include "Controls/Keys/PlayerKeyBindings.hpp"
#include "Diagnostics/Automation/AutomatedPlaybackDiagnosticsHosting.hpp"
#include "ManualScheduler.hpp"
#include "PolicyOverride.hpp"
#include "Presentation/Coordinator/PlayerPresentationCoordinator.hpp"
#include "TraceCapture.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Controller/PlayerKeyMonitor.hpp"
#include "Window/Geometry/PlayerGeometryCoordinator.hpp"
#include "Window/Views/Controls/ControlsView.hpp"
#include "WindowOnFakePlayback.hpp"
#include "WithVolume.hpp"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace orvan {
namespace {

using test::CallLog;

// The runs started, and one the test says is in progress.
class CountingRuns final : public AutomatedPlaybackDiagnosticsCoordinating {
public:
    // Both counters are held by reference, so a test can read the starts and flip the running flag
    // while the controller owns this object. The fixture members behind them have to outlive it.
    CountingRuns(int& starts, bool& running)
        : starts_(starts)
        , running_(running)
    {
    }
    void start() override { ++starts_; }
    void cancel() override { }
    // Answers what the test has set and nothing else: start() raises the count and leaves the flag
    // alone, so a started run is not in progress until a test says so.
    bool isRunning() const override { return running_; }
    std::optional<int> progressPercent() const override { return std::nullopt; }

private:
    int& starts_;
    bool& running_;
};

// The key events that got past the window's filter to its focus widget.
class Arrivals final : public QObject {
public:
    int count = 0;

protected:
    // Counts and returns false, so the widget still gets the event. A filter that runs earlier and
    // returns true ends the delivery and this one is not called, which is how send() tells a kept
    // key.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
            ++count;
        return false;
    }
};

class PlayerKeysAndFocus : public test::WithPolicy, public test::WindowOnFakePlayback {
protected:
    void SetUp() override
    {
        PlayerCoordinatorFactory factory = test::withVolume(this->factory());
        factory.geometry = [](PlayerWindowController& player) { return std::make_unique<PlayerGeometryCoordinator>(player); };
        factory.automatedDiagnostics
            = [this](PlayerWindowController&) { return std::make_unique<CountingRuns>(starts, running); };
        // Ownership goes to the caller of the factory; the fixture keeps a bare pointer taken just
        // before. It is null until this lambda has run and must not be used after
        // releaseController().
        factory.presentation = [this](PlayerWindowController& player) {
            auto made = std::make_unique<PlayerPresentationCoordinator>(player,
                PlayerPresentationEnvironment {
                    .isAppActiveAndWindowKey = [] { return true; },
                    .pointerLocation = [this] { return pointer; },
                });
            presentationCoordinator = made.get();
            return made;
        };
        makeController(std::move(factory), &scheduler);
        // QRect(100, 100, 640, 420) ends at pixel (739, 519), and its centre is (419, 309) with
        // the halves cut off, so the pointer the presentation asks for lies over the window.
        window().setGeometry(100, 100, 640, 420);
        pointer = QPointF(window().geometry().center());
        controller->rootView().installEventFilter(&arrivals);
        publish(video("clip.mp4", 640, 360));
        playback->clearCalls();
    }

    // The controller belongs to a base class, and base members are destroyed after those of this
    // class. Without this release it would outlive the scheduler, the event counter and the run
    // counters it still refers to.
    void TearDown() override { releaseController(); }

    PlayerWindow& window() const { return controller->playerWindow(); }
    bool isPresented() const { return controller->geometry().isPresentationMode(); }
    void allowAutomatedRuns()
    {
        changePolicy([](AppPolicy::Configuration& c) { c.experimental.automatedPlaybackDiagnostics = true; });
    }

    // A key event as the window's focus widget receives it; true when the
    // window kept it from the widget.
    bool send(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = {}, std::uint64_t timestamp = 0,
        QWidget* to = nullptr)
    {
        // The native codes are all 0, so only Qt's key and modifiers identify the key. Sending
        // directly also skips Qt's offer to the shortcuts; a test of those needs QTest::keyClick.
        QKeyEvent event(type, key, modifiers, 0, 0, 0);
        event.setTimestamp(timestamp);
        // sendEvent returns after the delivery, so comparing the count before and after is enough.
        // Another target never moves the count, as only the root view is watched, and the result
        // is then false instead of a kept key.
        const int before = arrivals.count;
        QApplication::sendEvent(to ? to : &controller->rootView(), &event);
        return arrivals.count == before && !to;
    }
    bool press(int key, Qt::KeyboardModifiers modifiers = {}, std::uint64_t timestamp = 0)
    {
        return send(QEvent::KeyPress, key, modifiers, timestamp);
    }
    bool release(int key, Qt::KeyboardModifiers modifiers = {}, std::uint64_t timestamp = 0)
    {
        return send(QEvent::KeyRelease, key, modifiers, timestamp);
    }
    // The event queue drained, and a held-back release's grace gone by.
    void drain()
    {
        // No event loop runs between the test's calls, so the dispatcher's signal is raised by
        // hand, and the 0.05 seconds pass on the manual scheduler without real waiting. Call it
        // after a release, before judging its effect.
        emit QAbstractEventDispatcher::instance()->aboutToBlock();
        scheduler.advance(0.05);
    }
    // Matches the start of a recorded call: "setMuted" counts it with either argument,
    // "setMuted(true)" only the muting.
    int calls(const std::string& prefix) const
    {
        return static_cast<int>(std::ranges::count_if(playback->calls(), [&](const std::string& call) {
            return call.starts_with(prefix);
        }));
    }

    test::ManualScheduler scheduler;
    int starts = 0;
    bool running = false;
    std::uint64_t lastTimestamp = 1000000;
    QPointF pointer;
    Arrivals arrivals;
    PlayerPresentationCoordinator* presentationCoordinator = nullptr;
};

std::vector<PlaybackTraceRecord> keyRecords(test::TraceCapture& trace)
{
    return trace.stop({ "keyboard.keyDown", "keyboard.keyUp" });
}

// Counts the lines of the trace's file that are exactly USER_MARK. Both tests that use it have
// stopped the trace through keyRecords() first.
int userMarks(const test::TraceCapture& trace)
{
    std::ifstream file(trace.file());
    int marks = 0;
    for (std::string line; std::getline(file, line);)
        marks += line == "USER_MARK";
    return marks;
}

// MARK: - The diagnostics keys

TEST_F(PlayerKeysAndFocus, MetaDWithThePolicyOnStartsOneRunUntracedAndSwallowsItsRepeatsAndRelease)
{
    allowAutomatedRuns();
    test::TraceCapture trace;
    EXPECT_TRUE(press(Qt::Key_D, Qt::MetaModifier));
    // No release came in between, so this press is a repeat: the window keeps it too, yet the
    // start count stays at 1.
    EXPECT_TRUE(press(Qt::Key_D, Qt::MetaModifier)) << "a repeat";
    release(Qt::Key_D, Qt::MetaModifier);
    // A release can be held back for a while, so an empty trace proves nothing until that time has
    // passed.
    drain();
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(keyRecords(trace).empty()) << "the release swallowed too";
}

// The two rounds differ only in the running flag. With no run, press and release are both traced;
// during a run the press is traced and its release is not, so four events leave three records.
// Neither round starts a run.
TEST_F(PlayerKeysAndFocus, MetaDWithThePolicyOffIsTracedAndRoutedAndItsReleaseIsSwallowedOnlyDuringARun)
{
    test::TraceCapture trace;
    EXPECT_FALSE(press(Qt::Key_D, Qt::MetaModifier)) << "the table has no D: it passes on";
    release(Qt::Key_D, Qt::MetaModifier);
    drain();
    running = true;
    press(Qt::Key_D, Qt::MetaModifier);
    release(Qt::Key_D, Qt::MetaModifier);
    drain();
    EXPECT_EQ(starts, 0);
    const auto records = keyRecords(trace);
    ASSERT_EQ(test::names(records),
        (std::vector<std::string> { "keyboard.keyDown", "keyboard.keyUp", "keyboard.keyDown" }))
        << "the release during the run is swallowed";
    EXPECT_EQ(records[0].payload.at("key"), PlaybackTraceValue("key-2"));
    EXPECT_EQ(records[0].payload.at("modifier"), PlaybackTraceValue(0x40000));
    EXPECT_EQ(records[0].payload.at("repeat"), PlaybackTraceValue(false));
}

TEST_F(PlayerKeysAndFocus, MetaMWhileRecordingWritesOneMarkPerPressAndNoKeyRecords)
{
    {
        test::TraceCapture trace;
        // Three presses are kept in this block but two marks written, since the repeat adds none.
        EXPECT_TRUE(press(Qt::Key_M, Qt::MetaModifier));
        EXPECT_TRUE(press(Qt::Key_M, Qt::MetaModifier)) << "a repeat";
        release(Qt::Key_M, Qt::MetaModifier);
        drain();
        EXPECT_TRUE(press(Qt::Key_M, Qt::MetaModifier));
        release(Qt::Key_M, Qt::MetaModifier);
        drain();
        EXPECT_TRUE(keyRecords(trace).empty());
        EXPECT_EQ(userMarks(trace), 2);
        // The prefix covers unmuting as well, so a mute undone by the second press would still be
        // noticed.
        EXPECT_EQ(calls("setMuted"), 0);
    }
    // Not recording, Meta+M is M for the table: it mutes.
    EXPECT_TRUE(press(Qt::Key_M, Qt::MetaModifier));
    release(Qt::Key_M, Qt::MetaModifier);
    drain();
    EXPECT_EQ(calls("setMuted(true)"), 1) << ::testing::PrintToString(playback->calls());
}

// Caps Lock is among the traced bits (the X key state's Lock) and in no
// rule: Meta+D and Meta+M do what they do without it.
TEST_F(PlayerKeysAndFocus, CapsLockChangesNothing)
{
    // Qt's own modifiers have no flag for Caps Lock, so the lock goes in as the event's native
    // modifiers, the last argument below, with the value 2.
    constexpr std::uint32_t x11Lock = 1U << 1;
    const QKeyEvent metaD(QEvent::KeyPress, Qt::Key_D, Qt::MetaModifier, 40, 0, x11Lock);
    const auto read = KeyCodes::event(metaD, true);
    ASSERT_TRUE(read);
    // The flags for the rules hold Control alone, while the raw ones keep the lock beside it. Qt's
    // Meta arrives as Control in both.
    EXPECT_EQ(read->modifiers, KeyModifierFlags::control);
    EXPECT_EQ(read->rawModifiers, KeyCodes::RawModifier::capsLock | KeyCodes::RawModifier::control);

    allowAutomatedRuns();
    test::TraceCapture trace;
    // A second monitor on the same controller, called directly with the translated event, so
    // neither send() nor the window's filter takes part here.
    PlayerKeyMonitor monitor(*controller, PlaybackTrace::shared());
    EXPECT_TRUE(monitor.takesShortcutOverride(*read));
    EXPECT_TRUE(monitor.keyDown(*read));
    PlatformKeyEvent metaM = *read;
    metaM.keyCode = PlayerKeyMonitor::mKey;
    EXPECT_TRUE(monitor.keyDown(metaM));
    EXPECT_TRUE(monitor.keyUp(metaM));
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(keyRecords(trace).empty());
    EXPECT_EQ(userMarks(trace), 1);
}

// MARK: - Presentation mode and the menus' keys

TEST_F(PlayerKeysAndFocus, CtrlFAndCtrlMetaFToggleThePresentationAndOtherCtrlKeysAreTheMenus)
{
    struct Case {
        Qt::KeyboardModifiers modifiers;
        int key;
        bool toggles;
    };
    const Case cases[] = {
        { Qt::ControlModifier, Qt::Key_F, true },
        { Qt::ControlModifier | Qt::MetaModifier, Qt::Key_F, true },
        { Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F, false },
        { Qt::ControlModifier | Qt::AltModifier, Qt::Key_F, false },
        { Qt::ControlModifier, Qt::Key_Q, false },
    };
    for (const Case& each : cases) {
        // The cases share one window and its mode carries over, so each is compared with the mode
        // before it: Ctrl+F goes from off to on, Ctrl+Meta+F from on to off, and the other three
        // leave it off.
        const bool wasPresented = isPresented();
        EXPECT_EQ(press(each.key, each.modifiers), each.toggles) << each.modifiers << " " << each.key;
        release(each.key, each.modifiers);
        drain();
        EXPECT_EQ(isPresented() != wasPresented, each.toggles) << each.modifiers << " " << each.key;
    }
}

// The shortcuts of the menus, as Qt offers a press to them first: Ctrl+Q
// and Ctrl+Shift+F are theirs, Ctrl+F and the table's bare keys are not.
TEST_F(PlayerKeysAndFocus, TheMenusShortcutsGetOnlyTheKeysTheWindowLeavesThem)
{
    // Qt matches a window's shortcuts only while it is active; without this wait the expected
    // actions could stay silent.
    window().show();
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    std::map<std::string, int> triggered;
    const auto shortcut = [&](const char* name, QKeySequence keys) {
        auto* action = new QAction(name, &window());
        action->setShortcut(keys);
        window().addAction(action);
        // The first trigger creates the entry, so an action that never fires has no key in the map
        // compared below.
        QObject::connect(action, &QAction::triggered, [&triggered, name] { ++triggered[name]; });
    };
    shortcut("quit", QKeySequence(Qt::CTRL | Qt::Key_Q));
    shortcut("fullScreenMenu", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    shortcut("enterFullScreen", QKeySequence(Qt::CTRL | Qt::Key_F));
    shortcut("bareK", QKeySequence(Qt::Key_K));
    // keyClick offers the press as a shortcut override and then to the shortcuts before the widget
    // gets it, which sendEvent in send() does not.
    QTest::keyClick(&controller->rootView(), Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(&controller->rootView(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(&controller->rootView(), Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(&controller->rootView(), Qt::Key_K);
    EXPECT_EQ(triggered, (std::map<std::string, int> { { "quit", 1 }, { "fullScreenMenu", 1 } }));
    // Exactly one toggle got through: had Ctrl+Shift+F toggled too, the two would have cancelled
    // out.
    EXPECT_TRUE(isPresented());
    EXPECT_EQ(calls("selectUserFacingPlaybackState"), 1) << "K, for the router";
}

TEST_F(PlayerKeysAndFocus, EscapeLeavesThePresentationWithShiftOrAltAndIsTheRoutersOutsideIt)
{
    for (const Qt::KeyboardModifiers modifiers :
        { Qt::KeyboardModifiers {}, Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::KeyboardModifiers(Qt::AltModifier) }) {
        controller->presentation().toggleFullScreen();
        ASSERT_TRUE(isPresented());
        EXPECT_TRUE(press(Qt::Key_Escape, modifiers));
        release(Qt::Key_Escape, modifiers);
        drain();
        EXPECT_FALSE(isPresented()) << modifiers;
    }
    // A window that was never shown is not visible, so without this the last check would fail
    // whatever Escape did.
    window().show();
    EXPECT_FALSE(press(Qt::Key_Escape)) << "the table has no Escape";
    EXPECT_TRUE(window().isVisible()) << "nor closes the window";
}

// send() returns false for another target, so the proof lies in the effects: Ctrl+F would have
// toggled the presentation, and K would have called selectUserFacingPlaybackState.
TEST_F(PlayerKeysAndFocus, AnotherWindowsKeysPassUntouchedAndUntraced)
{
    QWidget other;
    other.setFocusPolicy(Qt::StrongFocus);
    test::TraceCapture trace;
    send(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier, 0, &other);
    send(QEvent::KeyPress, Qt::Key_K, {}, 0, &other);
    send(QEvent::KeyRelease, Qt::Key_K, {}, 0, &other);
    EXPECT_FALSE(isPresented());
    EXPECT_EQ(calls("selectUserFacingPlaybackState"), 0);
    EXPECT_TRUE(keyRecords(trace).empty());
}

// Qt's X reader may leave a repeat's release and press unpaired: the
// router still hears one press, its repeats and one release, and so does
// the trace.
TEST_F(PlayerKeysAndFocus, AnAutoRepeatBurstIsOnePressItsRepeatsAndOneRelease)
{
    test::TraceCapture trace;
    press(Qt::Key_Right, {}, 100);
    // The times 600, 640, 680, 720, 760 and 800 make six pairs. A release and the press after it
    // share one time with no drain() between them, so each pair reads as a repeat, though the
    // events carry no auto-repeat flag.
    for (std::uint64_t t = 600; t <= 800; t += 40) {
        release(Qt::Key_Right, {}, t);
        press(Qt::Key_Right, {}, t);
    }
    release(Qt::Key_Right, {}, 900);
    drain();
    EXPECT_EQ(calls("beginKeyboardNavigation"), 1) << ::testing::PrintToString(playback->calls());
    EXPECT_EQ(calls("endKeyboardNavigation"), 1);
    std::vector<std::string> seen;
    for (const auto& record : keyRecords(trace)) {
        const bool repeat = record.payload.at("repeat") == PlaybackTraceValue(true);
        seen.push_back(record.name + (repeat ? " repeat" : ""));
        EXPECT_EQ(record.payload.at("key"), PlaybackTraceValue(PlayerKeyMonitor::traceKeyName(124)));
    }
    std::vector<std::string> expected { "keyboard.keyDown" };
    // The twelve events of the loop leave six records; with the first press and the last release
    // that makes eight.
    expected.insert(expected.end(), 6, "keyboard.keyDown repeat");
    expected.push_back("keyboard.keyUp");
    EXPECT_EQ(seen, expected);
}

// MARK: - Focus

TEST_F(PlayerKeysAndFocus, LosingTheFocusWithLeftHeldEndsItOnceAndTheLateReleaseDoesNothing)
{
    press(Qt::Key_Left);
    scheduler.advance(0.5);
    controller->applicationFocusChanged(true);
    controller->windowKeyChanged(true);
    controller->applicationFocusChanged(false);
    EXPECT_EQ(calls("endKeyboardNavigation"), 1);
    // Three things could still act from here: a second of repeats, the window's own loss after the
    // application's, and the late release. The total of calls must not grow, so a second end or
    // another step would show.
    const auto callsAfterLoss = playback->calls().size();
    scheduler.advance(1);
    controller->windowKeyChanged(false);
    release(Qt::Key_Left);
    drain();
    EXPECT_EQ(playback->calls().size(), callsAfterLoss) << ::testing::PrintToString(playback->calls());
}

// A flood of presses, with and without modifiers, none released while the
// window has the keyboard: after the focus goes, nothing is held, nothing
// moves, and the releases in the other window change nothing.
TEST_F(PlayerKeysAndFocus, TwoHundredKeyEventsInASecondReleasedElsewhereLeaveNoKeyHeld)
{
    controller->applicationFocusChanged(true);
    controller->windowKeyChanged(true);
    const int keys[] = { Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Comma, Qt::Key_Period,
        Qt::Key_J, Qt::Key_L, Qt::Key_K, Qt::Key_5 };
    const Qt::KeyboardModifiers modifiers[]
        = { {}, Qt::ShiftModifier, Qt::AltModifier, Qt::MetaModifier, Qt::ShiftModifier | Qt::AltModifier };
    // The key index runs through ten keys before the modifiers move on, so 50 events cover each
    // pair once and 200 cover it four times. Event 23 is Key_Down with Alt: 23 % 10 is 3, and 23 /
    // 10 % 5 is 2.
    for (int event = 0; event < 200; ++event) {
        press(keys[event % std::size(keys)], modifiers[event / std::size(keys) % std::size(modifiers)]);
        scheduler.advance(0.005);
    }
    controller->windowKeyChanged(false);
    QWidget other;
    // The player's filter leaves another window's keys alone, so the loss reported above has to
    // have let go of the held keys by itself.
    for (const int key : keys)
        send(QEvent::KeyRelease, key, {}, 0, &other);
    drain();
    PlayerKeyBindingRouter& router = controller->navigation().keyBindingRouter();
    for (const auto group : { PlayerKeyGroup::position, PlayerKeyGroup::playback, PlayerKeyGroup::playbackSpeed,
             PlayerKeyGroup::trackingSpeed, PlayerKeyGroup::volume })
        EXPECT_FALSE(router.hasHeldKey(group)) << static_cast<int>(group);
    EXPECT_FALSE(controller->navigation().isTimeNavigationHeld());
    EXPECT_FALSE(controller->navigation().isFrameNavigationHeld());
    const auto calls = playback->calls().size();
    scheduler.advance(2);
    EXPECT_EQ(playback->calls().size(), calls) << "nothing repeats on";
}

TEST_F(PlayerKeysAndFocus, LosingTheFocusHidesOnlyAVideosControlsAndOnlyOutsideATransitionAndShowsTheCursor)
{
    controller->applicationFocusChanged(true);
    controller->windowKeyChanged(true);
    struct Case {
        PlaybackState state;
        bool transitioning;
        bool controlsStay;
    };
    const Case cases[] = {
        { audio("tone.m4a"), false, true },
        { video("clip.mp4", 640, 360), true, true },
        { video("clip.mp4", 640, 360), false, false },
    };
    for (const Case& each : cases) {
        publish(each.state);
        presentationCoordinator->showControls();
        ASSERT_TRUE(presentationCoordinator->areControlsVisible());
        // Set only around the loss: the state is published and the controls are shown outside a
        // transition, and the focus returns outside one.
        recording.isTransitioning = each.transitioning;
        controller->windowKeyChanged(false);
        EXPECT_EQ(presentationCoordinator->areControlsVisible(), each.controlsStay) << each.state.url->string();
        EXPECT_FALSE(presentationCoordinator->isCursorHidden());
        recording.isTransitioning = false;
        controller->windowKeyChanged(true);
    }
}

// A click on playing video waits for a possible double click; the focus
// going first drops it, so the video plays on.
TEST_F(PlayerKeysAndFocus, LosingTheFocusDropsTheClickWaitingForItsDoubleClick)
{
    // No click is made here. What is checked is that the loss sends one cancel to the recording
    // click coordinator, logged with this switch on.
    recording.recordsCancels = true;
    controller->windowKeyChanged(true);
    controller->applicationFocusChanged(true);
    recording.log.clear();
    controller->applicationFocusChanged(false);
    EXPECT_EQ(std::ranges::count(recording.log, std::string("videoClicks.cancel")), 1);
}

// MARK: - The automated diagnostics host

TEST_F(PlayerKeysAndFocus, TheHostIsSettledOnlyWhileTheStripDrawsTheAnchorThePlaybackPresents)
{
    const auto host = controller->automatedDiagnosticsHost().lock();
    ASSERT_TRUE(host);
    const MediaSessionID session(Uuid::random());
    const auto paused = PlaybackPlayheadSource::paused({ .mediaSessionID = session, .generation = 2, .position = 2 });
    const auto clock = PlaybackPlayheadSource::primaryClock(TransportOperationToken(session, TransportGeneration(1)), 1);
    ControlsView& strip = controller->controlsView();
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    presentationCoordinator->showControls();
    scheduler.advance(1);

    // Sets both sides, the source the fake playback reports and the one the strip has drawn, and
    // then asks the host. It needs the two to agree, the source to be paused and the strip to be
    // showing.
    const auto settledWith = [&](const PlaybackPlayheadSource& engine, const PlaybackPlayheadSource& drawn) {
        playback->values.playheadPresentation = PlaybackPlayheadPresentation { .source = engine };
        strip.setPlayheadPresentation(PlaybackPlayheadPresentation { .source = drawn });
        return host->automatedPositionPresentationIsSettled();
    };
    EXPECT_FALSE(settledWith(clock, clock)) << "playing";
    EXPECT_FALSE(settledWith(paused, clock)) << "paused, the anchor not drawn yet";
    EXPECT_TRUE(settledWith(paused, paused));
    presentationCoordinator->hideControls();
    scheduler.advance(1);
    EXPECT_FALSE(settledWith(paused, paused)) << "the strip hidden draws nothing";

    playback->values.userFacingPlaybackState = UserFacingPlaybackState::tracking;
    EXPECT_TRUE(host->automatedExpectedToBePlaying());
    playback->values.userFacingPlaybackState = UserFacingPlaybackState::paused;
    EXPECT_FALSE(host->automatedExpectedToBePlaying());
}

TEST_F(PlayerKeysAndFocus, TheHostsScrubAsksForOrderedFramesOnlyWithADirectionAndGoesWithTheWindow)
{
    auto weakHost = controller->automatedDiagnosticsHost();
    {
        // This lock ends with the block. Held any longer, it would keep the host alive and
        // expired() false below, whatever the controller did.
        const auto host = weakHost.lock();
        host->automatedBeginScrub();
        host->automatedUpdateScrub(3, std::nullopt);
        EXPECT_EQ(controller->controlsView().requestedPosition(), 3) << "shown before the playback is asked";
        // The direction chooses the policy: the update without one asked for
        // exactWithIntermediaryFrames, this one asks for orderedPreview. Ending the scrub at 4
        // adds no third entry.
        host->automatedUpdateScrub(4, OrderedFramePresentation::Direction::forward);
        host->automatedEndScrub(4);
    }
    ASSERT_EQ(playback->scrubSeekPolicies.size(), 2u);
    EXPECT_EQ(playback->scrubSeekPolicies[0], ApproximateSeekPolicy::exactWithIntermediaryFrames());
    EXPECT_EQ(playback->scrubSeekPolicies[1], ApproximateSeekPolicy::orderedPreview());
    // TearDown releases the controller once more, so releaseController() has to bear a second
    // call.
    releaseController();
    EXPECT_TRUE(weakHost.expired());
}

} // namespace
} // namespace orvan
