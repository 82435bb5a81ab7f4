// The menu bar of the player window on the real engine and the X server: the
// speed row of the Playback menu driven by the keyboard while the menu stays
// open and by a click that closes it, a bare player key that acts once, and a
// size shortcut with the bar hidden.
#include "Application/PlaybackComposition.hpp"
#include "Application/Shell/MainMenu.hpp"
#include "DrawnFrameCode.hpp"
#include "MainLoop.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "Platform/Log.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Rendering/Views/MPVRenderView.hpp"
#include "TemporaryFolder.hpp"
#include "TestMedia.hpp"
#include "TraceCapture.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Chrome/TitleStrip.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Geometry/PlayerGeometryCoordinating.hpp"
#include "Window/Views/PlaybackSpeedMenuView.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <filesystem>

namespace orvan {
namespace {

using test::runMainUntil;
using test::TestMedia;

// The tests send key and mouse events to the menus of a playing window, then poll the playback,
// the menu or the window until the effect shows. SetUp() gives each test a fresh controller, a
// menu bar in the title strip and a clip that has already drawn a frame. The main menu is built on
// the window, the bar and the controller, and the controller calls back into the menu, so teardown
// has to undo that link before either goes. Speed is judged twice: by the playback's state and by
// the frame numbers drawn over time.
class MenusOnEngine : public ::testing::Test {
protected:
    MenusOnEngine()
    {
        Log::setSinkForTesting([](std::string_view) {});
    }
    ~MenusOnEngine() override
    {
        // The callback reaches through the menu pointer, so it is removed before the menu is
        // destroyed; a revalidation during teardown would otherwise use a null pointer.
        if (controller)
            controller->setOnMenusNeedRevalidation({});
        // The menu goes before the controller, since it was built on references to the controller
        // and its window.
        menu.reset();
        if (controller)
            controller->prepareForTermination();
        controller.reset();
        Log::setSinkForTesting({});
    }

    void SetUp() override
    {
        PlayerWindowDependencies dependencies = PlaybackComposition::playerDependencies();
        dependencies.persistence = std::make_shared<PersistenceStore>(
            PersistenceStore::Storage { folder.path() / "Orvan.conf", folder.path() / "MediaStates" });
        controller = PlayerWindowController::create(std::move(dependencies));
        bar = new QMenuBar;
        controller->playerWindow().titleStrip().setMenuBar(bar);
        menu = std::make_unique<MainMenu>(controller->playerWindow(), *bar, *controller, MainMenu::Commands {});
        // Set only once the menu exists, because the callback uses it without a null check.
        controller->setOnMenusNeedRevalidation([this] { menu->revalidateOpenMenus(); });
        controller->showWindow();
        // Active, not just exposed: Qt matches a window's shortcuts only while that window is
        // active, and a test below presses Ctrl+0.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&controller->playerWindow()));
        controller->open(TestMedia::counter720p(), true, true);
        // Playing can be reported before a picture is there, and shownFrame() needs one to read.
        ASSERT_TRUE(runMainUntil([&] { return playback().state().isPlaying() && view().hasDrawnFrame(); }))
            << "the clip plays";
    }

    PlaybackControlling& playback() const { return *controller->playback(); }
    // A view of another type makes this cast throw, which fails the test at once.
    MPVRenderView& view() const { return dynamic_cast<MPVRenderView&>(*playback().videoView()); }
    // Read from the view's own framebuffer, so a menu lying over the video does not hide the code.
    int shownFrame() const { return test::drawnFrameCode(view().grabFramebuffer()); }
    // The screen over the window and its open menus, kept for a look.
    void keep(const std::string& name) const
    {
        // What was asked for is drawn first.
        test::runFor(0.3);
        const auto kept = std::filesystem::path(ORVAN_TEST_OUTPUT_DIR) / "menus-on-engine";
        std::filesystem::create_directories(kept);
        // Open menus are windows of their own, so the whole screen is grabbed rather than the
        // player window.
        controller->playerWindow().screen()->grabWindow(0).save(QString::fromStdString((kept / name).string()));
    }
    PlaybackSpeedMenuView& row(QMenu& playbackMenu) const
    {
        // The row is a widget inside a menu item. The static cast relies on that item being a
        // QWidgetAction; only the widget's type is checked.
        QAction* item = MainMenu::item(playbackMenu, "chooseSpeed:");
        return dynamic_cast<PlaybackSpeedMenuView&>(*static_cast<QWidgetAction*>(item)->defaultWidget());
    }
    QMenu& openPlaybackMenu()
    {
        QMenu& playbackMenu = *menu->menu(QStringLiteral("Playback"));
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(playbackMenu.menuAction()).center());
        // GoogleTest's ASSERT macros cannot be used in a method that returns a value, so a failure
        // is only noted here and the caller has to assert that the menu is visible.
        EXPECT_TRUE(runMainUntil([&] { return playbackMenu.isVisible(); }, 5));
        return playbackMenu;
    }

    test::TemporaryFolder folder;
    std::shared_ptr<PlayerWindowController> controller;
    QMenuBar* bar = nullptr;
    std::unique_ptr<MainMenu> menu;
};

TEST_F(MenusOnEngine, TheSpeedRowChangesTheSpeedWhileThePlaybackMenuStaysOpen)
{
    QMenu& playbackMenu = openPlaybackMenu();
    ASSERT_TRUE(playbackMenu.isVisible());
    // Play/pause is made the active item so that a single Down must land on the speed row; the
    // assertion below pins that order.
    playbackMenu.setActiveAction(MainMenu::item(playbackMenu, "togglePlayPauseCommand:"));
    QTest::keyClick(&playbackMenu, Qt::Key_Down);
    ASSERT_EQ(playbackMenu.activeAction(), MainMenu::item(playbackMenu, "chooseSpeed:"));
    QTest::keyClick(&playbackMenu, Qt::Key_Right);
    // 1.25 and 1.75 are exact in binary, so comparing with == is sound.
    ASSERT_TRUE(runMainUntil([&] { return playback().state().speed == 1.25; }, 5)) << playback().state().speed;
    // In a plain menu opened from a bar, Right would move on to the neighbouring menu.
    EXPECT_TRUE(playbackMenu.isVisible());
    keep("speed-row-1.25.png");

    // 25 frames a second at 1.25: about 31 a second.
    const int first = shownFrame();
    QElapsedTimer elapsed;
    elapsed.start();
    test::runFor(2);
    const int last = shownFrame();
    // Divided by the measured time, as the wait can overrun its 2 s: 62 frames in 2.0 s give 31.
    // Playback left at normal speed would give 25, outside the 28.25 to 34.25 allowed.
    const double perSecond = (last - first) / (static_cast<double>(elapsed.elapsed()) / 1000);
    EXPECT_NEAR(perSecond, 31.25, 3) << first << " to " << last;
    EXPECT_TRUE(playbackMenu.isVisible());

    PlaybackSpeedMenuView& speeds = row(playbackMenu);
    QTest::mouseClick(&speeds, Qt::LeftButton, Qt::NoModifier, speeds.buttonFrame(3).center().toPoint());
    ASSERT_TRUE(runMainUntil([&] { return playback().state().speed == 1.75; }, 5)) << playback().state().speed;
    // Unlike the arrow key, a click on a speed also closes the menu.
    EXPECT_TRUE(runMainUntil([&] { return !playbackMenu.isVisible(); }, 5));
    keep("speed-row-closed.png");
}

// A right click on the video: full screen and projection with their bare
// keys, then the speed row; choosing Full Screen there enters it.
TEST_F(MenusOnEngine, TheContextMenuOffersFullScreenProjectionAndTheSpeedRow)
{
    QWidget& root = controller->rootView();
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(300, 200), root.mapToGlobal(QPoint(300, 200)));
    // sendEvent() returns only after the event is handled, so the menu must be up by the next
    // line.
    QCoreApplication::sendEvent(&root, &click);
    auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    keep("context-menu.png");
    const auto items = shown->actions();
    // Guards the indexing of items 0 to 3 below.
    ASSERT_GE(items.size(), 4);
    // Qt draws what follows the tab in the menu's shortcut column.
    EXPECT_EQ(items[0]->text().toStdString(), "Full Screen\tF");
    EXPECT_TRUE(items[0]->isEnabled());
    EXPECT_TRUE(items[1]->text().endsWith(QStringLiteral("\tG")));
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_NE(qobject_cast<QWidgetAction*>(items[3]), nullptr);
    EXPECT_TRUE(items[3]->isEnabled());
    // trigger() runs the action without a click, so the menu does not close by itself and is
    // closed at the end.
    items[0]->trigger();
    EXPECT_TRUE(runMainUntil([&] { return controller->geometry().isPresentationMode(); }, 5));
    shown->close();
}

TEST_F(MenusOnEngine, ABarePlayerKeyActsOnceAndASizeShortcutWorksWithTheBarHidden)
{
    test::TraceCapture trace;
    QTest::keyClick(&controller->rootView(), Qt::Key_K);
    ASSERT_TRUE(runMainUntil([&] { return playback().state().isPaused; }, 5));
    // Leaves time for a second activation to reach the trace; a key handled by two routes would be
    // recorded twice.
    test::runFor(0.3);
    EXPECT_EQ(trace.stop({ "playPause.activated" }).size(), 1u);

    bar->hide();
    QTest::keyClick(&controller->playerWindow(), Qt::Key_0, Qt::ControlModifier);
    // Half of the clip's 1280×720.
    EXPECT_TRUE(runMainUntil([&] { return view().size() == QSize(640, 360); }, 5)) << view().width() << "×"
                                                                                   << view().height();
    keep("half-size.png");
}

} // namespace
} // namespace orvan
