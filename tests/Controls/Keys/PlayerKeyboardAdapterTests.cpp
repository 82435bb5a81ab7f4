// The keyboard adapter between a view's Qt key events and the key router,
// on Qt's offscreen platform: key codes by position, modifiers, the two
// auto-repeat guards, popups and the menus' bare-key shortcuts.
#include "Controls/Keys/PlayerKeyboardAdapter.hpp"
#include "FakeKeyPlayer.hpp"
#include "ManualScheduler.hpp"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace orvan {
namespace {

using test::CallLog;
using test::FakeKeyPlayer;
using test::ManualScheduler;

// Leads the view's key events to the adapter, as the player window does.
class KeyFilter final : public QObject {
public:
    explicit KeyFilter(PlayerKeyboardAdapter& adapter)
        : adapter_(adapter)
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return adapter_.handleKeyEvent(*static_cast<QKeyEvent*>(event));
        default:
            return false;
        }
    }

private:
    PlayerKeyboardAdapter& adapter_;
};

class KeyboardAdapter : public ::testing::Test {
protected:
    KeyboardAdapter()
    {
        auto& state = player.playback->values.state;
        state.url = "/media/clip.mp4";
        state.mediaKind = MediaKind::video;
        state.duration = 600;
        state.position = 100;
        view.installEventFilter(&filter);
        view.setFocusPolicy(Qt::StrongFocus);
        view.resize(320, 180);
        view.show();
        view.activateWindow();
        view.setFocus();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
    }

    // Key events as the X server's arrive, with a timestamp.
    bool press(int key, std::uint64_t timestamp, Qt::KeyboardModifiers modifiers = {})
    {
        return adapterTakes(QEvent::KeyPress, key, timestamp, modifiers);
    }
    bool release(int key, std::uint64_t timestamp, Qt::KeyboardModifiers modifiers = {})
    {
        return adapterTakes(QEvent::KeyRelease, key, timestamp, modifiers);
    }
    // The adapter's own answer, for an event it is handed directly.
    bool adapterTakes(QEvent::Type type, int key, std::uint64_t timestamp, Qt::KeyboardModifiers modifiers = {})
    {
        QKeyEvent event(type, key, modifiers, 0, 0, 0);
        event.setTimestamp(timestamp);
        return adapter.handleKeyEvent(event);
    }
    // The event queue drained, and the release's grace gone by.
    void drain()
    {
        emit QAbstractEventDispatcher::instance()->aboutToBlock();
        scheduler.advance(0.05);
    }
    int count(const std::string& call) const { return static_cast<int>(std::ranges::count(player.calls(), call)); }

    ManualScheduler scheduler;
    FakeKeyPlayer player { scheduler };
    PlayerKeyboardAdapter adapter { [this]() -> PlayerKeyBindingRouter& { return player.router(); }, player,
        scheduler };
    KeyFilter filter { adapter };
    QWidget view;
};

TEST(KeyCodes, APositionIsItsCodeOnAnyLayout)
{
    // The key left of 2 typing "&", as on AZERTY: by its scan code 1.
    const QKeyEvent ampersand(QEvent::KeyPress, Qt::Key_Ampersand, Qt::NoModifier, 10, 0, 0, "&");
    EXPECT_EQ(KeyCodes::event(ampersand, true)->keyCode, 18);
    EXPECT_EQ(KeyCodes::event(ampersand, false)->keyCode, 26) << "without scan codes, the US layout's 7";
    EXPECT_EQ(KeyCodes::keyCode(113, Qt::Key_Left), 123);
    EXPECT_EQ(KeyCodes::keyCode(0, Qt::Key_Less), 43) << "Shift with comma";
    EXPECT_EQ(KeyCodes::keyCode(0, Qt::Key_Launch0), std::nullopt);
    EXPECT_EQ(KeyCodes::keyCode(4, Qt::Key_K), 40) << "a scan code below the X keycodes falls back";
    const QKeyEvent commandShift(QEvent::KeyPress, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier | Qt::AltModifier, 0, 0, 0);
    EXPECT_EQ(KeyCodes::event(commandShift, false)->modifiers,
        KeyModifierFlags::command | KeyModifierFlags::shift | KeyModifierFlags::control | KeyModifierFlags::option);
}

// Shift held with comma still steps back a frame, whether Qt names the key
// comma or "<".
TEST_F(KeyboardAdapter, ShiftWithCommaStepsBack)
{
    for (const int key : { Qt::Key_Comma, Qt::Key_Less }) {
        player.clearCalls();
        EXPECT_TRUE(press(key, 1, Qt::ShiftModifier)) << key;
        EXPECT_TRUE(release(key, 2, Qt::ShiftModifier)) << key;
        drain();
        EXPECT_EQ(count("navigation.beginKeyboardFrameNavigation(backward, 43)"), 1) << key;
        EXPECT_EQ(count("navigation.endKeyboardFrameHold(43)"), 1) << key;
    }
}

// An X release and press of one timestamp that Qt did not pair is the
// server's repeat: the held key neither ends nor starts again. A release
// on its own is delivered once the queue is drained.
TEST_F(KeyboardAdapter, AnUnpairedRepeatDuringAHoldIsNoRelease)
{
    EXPECT_TRUE(press(Qt::Key_Left, 100));
    for (std::uint64_t t = 700; t <= 900; t += 40) {
        release(Qt::Key_Left, t);
        press(Qt::Key_Left, t);
    }
    drain();
    EXPECT_EQ(count("navigation.beginKeyboardTimeNavigation(backward, 123, [], 0.2)"), 1);
    EXPECT_EQ(count("navigation.endKeyboardTimeNavigation(123)"), 0);
    release(Qt::Key_Left, 1000);
    EXPECT_EQ(count("navigation.endKeyboardTimeNavigation(123)"), 0) << "held back";
    emit QAbstractEventDispatcher::instance()->aboutToBlock();
    scheduler.advance(0.02);
    EXPECT_EQ(count("navigation.endKeyboardTimeNavigation(123)"), 0) << "within the grace";
    drain();
    EXPECT_EQ(count("navigation.endKeyboardTimeNavigation(123)"), 1);
    drain();
    EXPECT_EQ(count("navigation.endKeyboardTimeNavigation(123)"), 1);
}

// With detectable auto-repeat the server's repeats are presses alone: a
// press of a key that is down is a repeat.
TEST_F(KeyboardAdapter, APressOfAKeyDownIsARepeat)
{
    EXPECT_TRUE(press(Qt::Key_F, 1));
    EXPECT_TRUE(press(Qt::Key_F, 2)) << "consumed";
    EXPECT_TRUE(press(Qt::Key_F, 3));
    release(Qt::Key_F, 4);
    drain();
    EXPECT_EQ(count("presentation.toggleFullScreen()"), 1);
    press(Qt::Key_F, 5);
    EXPECT_EQ(count("presentation.toggleFullScreen()"), 2) << "pressed again after its release";
}

// A popup takes the keyboard and the held key's release with it.
TEST_F(KeyboardAdapter, APopupEndsAHeldNavigationAtOnce)
{
    press(Qt::Key_Left, 1);
    QMenu menu;
    menu.addAction("Item");
    menu.popup(view.mapToGlobal(QPoint(10, 10)));
    EXPECT_EQ(count("navigation.endKeyboardTimeNavigation(123)"), 1);
    menu.close();
    press(Qt::Key_Left, 2);
    EXPECT_EQ(count("navigation.beginKeyboardTimeNavigation(backward, 123, [], 0.2)"), 2)
        << "pressed again, a new navigation";
}

// A menu's bare-key shortcut does not take a key of the table: K toggles
// once, and the action never triggers. With Ctrl the shortcut's.
TEST_F(KeyboardAdapter, BareKeyShortcutsLeaveTheTablesKeys)
{
    player.playback->values.userFacingPlaybackState = UserFacingPlaybackState::paused;
    QAction action("Play/Pause", &view);
    action.setShortcut(QKeySequence(Qt::Key_K));
    view.addAction(&action);
    QAction commandAction("Command-K", &view);
    commandAction.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    view.addAction(&commandAction);
    int triggered = 0, commandTriggered = 0;
    QObject::connect(&action, &QAction::triggered, [&] { ++triggered; });
    QObject::connect(&commandAction, &QAction::triggered, [&] { ++commandTriggered; });
    QTest::keyClick(&view, Qt::Key_K);
    EXPECT_EQ(triggered, 0);
    EXPECT_EQ(count("selectUserFacingPlaybackState(playing)"), 1) << ::testing::PrintToString(player.calls());
    QTest::keyClick(&view, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(commandTriggered, 1);
    EXPECT_EQ(count("selectUserFacingPlaybackState(playing)") + count("selectUserFacingPlaybackState(paused)"), 1);
}

// A modifier key's own event does not count it: its press adds it, its
// release takes it away, and the held key in charge hears of both.
TEST_F(KeyboardAdapter, AModifierKeyChangesTheModifiers)
{
    press(Qt::Key_Down, 1);
    player.clearCalls();
    EXPECT_FALSE(press(Qt::Key_Shift, 2));
    EXPECT_FALSE(press(Qt::Key_Alt, 3, Qt::ShiftModifier));
    EXPECT_FALSE(release(Qt::Key_Shift, 4, Qt::ShiftModifier | Qt::AltModifier));
    EXPECT_EQ(player.calls(),
        (CallLog { "volume.modifiersChanged([shift])", "volume.modifiersChanged([shift option])",
            "volume.modifiersChanged([option])" }));
}

// What the table does not know, and a release never pressed, pass on and
// leave nothing held.
TEST_F(KeyboardAdapter, BadInputPassesOn)
{
    EXPECT_FALSE(press(Qt::Key_Q, 1));
    EXPECT_FALSE(release(Qt::Key_Q, 2));
    EXPECT_FALSE(press(Qt::Key_Launch0, 3));
    EXPECT_FALSE(release(Qt::Key_Right, 4)) << "never pressed";
    drain();
    EXPECT_EQ(player.calls(), CallLog {});
    EXPECT_FALSE(player.router().hasHeldKey(PlayerKeyGroup::position));
}

} // namespace
} // namespace orvan
