// The application delegate against a fake player on the manual scheduler:
// what the launch opens or shows, how open requests before and after it
// are taken, where the focus and Close Media go, and that every way of
// quitting prepares the player once before the trace stops.
#include "Application/Shell/AboutPanel.hpp"
#include "Application/Shell/AppDelegate.hpp"
#include "Application/Shell/MainMenu.hpp"
#include "FakePlayer.hpp"
#include "ManualScheduler.hpp"
#include "Platform/TerminationSignals.hpp"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace orvan {
namespace {

using Log = std::vector<std::string>;

// Runs an AppDelegate whose surroundings are callbacks that append to a log, which the fake player
// writes to as well, so one list shows the order of calls across both. A test builds a Shell, sets
// what the launch should find, calls the delegate and compares the log, often only the part after
// a marker it has pushed itself. The player exists only once the launch has called makePlayer, so
// the player pointer is null before that. Deferred work, such as showing the empty window, waits
// until the test runs the scheduler.
class Shell {
public:
    explicit Shell(bool buildsMenus = false)
    {
        AppDelegate::Environment environment;
        environment.makePlayer = [this] {
            log->push_back("makePlayer");
            auto made = std::make_unique<test::FakePlayer>(log);
            // Copied when the player is made, so a test has to set restorable before the launch.
            made->restorable = restorable;
            // A plain pointer for the tests to look through; ownership goes to the caller with the
            // return.
            player = made.get();
            return made;
        };
        environment.startWatchingPolicy = [this] { log->push_back("startWatchingPolicy"); };
        environment.startLaunchTrace = [this] { log->push_back("startLaunchTrace"); };
        environment.stopTrace = [this] { log->push_back("stopTrace"); };
        environment.quit = [this] { log->push_back("quit"); };
        environment.activateApplication = [this] { log->push_back("activate"); };
        // Looks the member up at every call, so a test can set or replace keyWindow after the
        // delegate is built. While it is unset, no window is key.
        environment.keyWindow = [this] { return keyWindow ? keyWindow() : nullptr; };
        environment.openFolder = [this](const std::filesystem::path& folder) { log->push_back("openFolder " + folder.string()); };
        environment.scheduler = &scheduler;
        environment.buildsMenus = buildsMenus;
        // The callbacks hold this Shell's address, so it must stay where it was constructed.
        delegate.emplace(std::move(environment));
    }

    // The log from the given call on.
    Log since(const std::string& call) const
    {
        // Begins with the first occurrence of the call and includes it. If the call never happened
        // the result is empty, so a comparison with a non-empty list fails.
        const auto found = std::find(log->begin(), log->end(), call);
        return Log(found, log->end());
    }
    // The log after the launch's own steps.
    Log afterLaunch() const
    {
        const auto found = std::find(log->begin(), log->end(), "activate");
        // "activate" itself is left out: after a plain launch only "restoreLastSessionIfAvailable"
        // remains. Without an "activate" the whole log comes back, so a launch that stopped short
        // shows up in the comparison.
        return found == log->end() ? *log : Log(found + 1, log->end());
    }

    std::shared_ptr<Log> log = std::make_shared<Log>();
    test::ManualScheduler scheduler;
    bool restorable = false;
    std::function<QWidget*()> keyWindow;
    test::FakePlayer* player = nullptr;
    // Declared last and so destroyed first, while the log, the scheduler and the other members its
    // callbacks use still exist.
    std::optional<AppDelegate> delegate;
};

TEST(AppDelegate, LaunchRunsItsStepsInOrder)
{
    Shell shell;
    shell.delegate->applicationDidFinishLaunching();
    // The position of "activate" matters to afterLaunch, which cuts there: the session or the file
    // is opened after it.
    EXPECT_EQ(*shell.log,
        (Log { "startWatchingPolicy", "startLaunchTrace", "makePlayer", "activate", "restoreLastSessionIfAvailable" }));
}

// What the launch opens, and what requests around it do. Files are named
// by one letter; "visible" shows the window before the later request.
TEST(AppDelegate, LaunchOpensThePendingFileOrTheLastSessionOrAnEmptyWindowOnce)
{
    using Paths = std::vector<std::filesystem::path>;
    // In afterLaunch, nullopt means that no later request is made. Each expected log starts after
    // "activate".
    const struct {
        const char* name;
        std::vector<Paths> beforeLaunch;
        bool restorable;
        std::optional<Paths> afterLaunch;
        bool visibleBeforeRequest;
        Log expected;
    } cases[] = {
        { "a pending file opens revealed at its natural size, no session restored", { { "a" } }, true, std::nullopt,
            false, { "open(a, reveal: true, natural: true)" } },
        { "a restorable session opens, no empty window", {}, true, std::nullopt, false,
            { "restoreLastSessionIfAvailable" } },
        { "neither: the empty window shows once, after the launch", {}, false, std::nullopt, false,
            { "restoreLastSessionIfAvailable", "--- launch over", "showWindow" } },
        { "of two requests before the launch the second opens", { { "a" }, { "b" } }, false, std::nullopt, false,
            { "open(b, reveal: true, natural: true)" } },
        { "of several files the first opens", { { "a", "b", "c" } }, false, std::nullopt, false,
            { "open(a, reveal: true, natural: true)" } },
        { "an empty request is no request", { {} }, false, std::nullopt, false,
            { "restoreLastSessionIfAvailable", "--- launch over", "showWindow" } },
        { "a request before the empty window shows cancels it", {}, false, Paths { "b" }, false,
            { "restoreLastSessionIfAvailable", "open(b, reveal: true, natural: true)", "--- launch over" } },
        { "a request while the window is visible neither reveals nor sizes", {}, true, Paths { "b", "c" }, true,
            { "restoreLastSessionIfAvailable", "open(b, reveal: false, natural: false)", "--- launch over" } },
    };
    for (const auto& each : cases) {
        Shell shell;
        shell.restorable = each.restorable;
        for (const auto& request : each.beforeLaunch)
            shell.delegate->openURLs(request);
        shell.delegate->applicationDidFinishLaunching();
        if (each.afterLaunch) {
            // Showing the widget itself, not through the player's showWindow, makes it visible
            // without an entry in the log.
            if (each.visibleBeforeRequest)
                shell.player->window()->show();
            shell.delegate->openURLs(*each.afterLaunch);
        }
        // Separates what the launch and the requests did directly from what the scheduler runs
        // afterwards. The empty window has to come after this marker.
        shell.log->push_back("--- launch over");
        shell.scheduler.runDue();
        // Going on past the due work would bring out a second showing of the window.
        shell.scheduler.advance(1);
        Log expected = each.expected;
        // A case that leaves the marker out expects nothing after it: {
        // "restoreLastSessionIfAvailable" } becomes that entry followed by "--- launch over", so a
        // deferred showWindow would fail it.
        if (std::find(expected.begin(), expected.end(), "--- launch over") == expected.end())
            expected.push_back("--- launch over");
        EXPECT_EQ(shell.afterLaunch(), expected) << each.name;
        // Whatever the case, the request has been used up and no empty window is still waiting, so
        // nothing can open later.
        EXPECT_TRUE(shell.delegate->pendingOpenURLs().empty()) << each.name;
        EXPECT_FALSE(shell.delegate->isEmptyWindowPending()) << each.name;
    }
}

TEST(AppDelegate, TheApplicationsFocusReachesThePlayerOnlyAfterTheLaunch)
{
    Shell shell;
    shell.delegate->applicationDidBecomeActive();
    shell.delegate->applicationDidResignActive();
    // There is no player to tell yet, and the empty log also shows that a change of focus does not
    // create one.
    EXPECT_TRUE(shell.log->empty());
    shell.delegate->applicationDidFinishLaunching();
    shell.delegate->applicationDidBecomeActive();
    shell.delegate->applicationDidResignActive();
    EXPECT_EQ(shell.since("applicationFocusChanged(true)"),
        (Log { "applicationFocusChanged(true)", "applicationFocusChanged(false)" }));
}

TEST(AppDelegate, ReopenBringsBackAMinimizedWindow)
{
    Shell shell;
    // Before the launch there is neither player nor window, and the call still has to answer true.
    EXPECT_TRUE(shell.delegate->applicationShouldHandleReopen());
    shell.delegate->applicationDidFinishLaunching();
    QWidget& window = *shell.player->window();
    window.showMinimized();
    // Window states can change with a delay, so the test waits until the window is minimized;
    // otherwise the later wait could succeed before anything had happened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isMinimized(); }, 2000));
    EXPECT_TRUE(shell.delegate->applicationShouldHandleReopen());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isMinimized() && window.isVisible(); }, 2000));
}

TEST(AppDelegate, CloseMediaClosesTheAboutPanelWhenItIsKeyElseThePlayersMedia)
{
    Shell shell;
    shell.delegate->applicationDidFinishLaunching();
    QWidget* key = nullptr;
    // Captures key by reference, so each assignment below changes what the delegate sees at its
    // next call.
    shell.keyWindow = [&] { return key; };

    shell.delegate->showAboutPanel();
    ASSERT_NE(shell.delegate->aboutPanel(), nullptr);
    key = &shell.delegate->aboutPanel()->panel();
    shell.log->push_back("--- about key");
    shell.delegate->closeMediaOrAbout();
    EXPECT_EQ(shell.delegate->aboutPanel(), nullptr);

    // Also replaces the pointer to the panel that has just been closed.
    key = shell.player->window();
    shell.delegate->closeMediaOrAbout();
    key = nullptr;
    shell.delegate->closeMediaOrAbout();
    // Three calls but only two entries: the one with the panel key closed the panel and left the
    // media alone. The player's window as key and no key window at all both lead to the media.
    EXPECT_EQ(shell.since("--- about key"), (Log { "--- about key", "closeMedia(true, none)", "closeMedia(true, none)" }));
}

// About Orvan shows the panel; Ctrl+W is an application-wide shortcut: with
// the panel active it reaches the panel.
TEST(AppDelegate, CtrlWClosesTheActiveAboutPanel)
{
    // Menus are built here because the shortcut belongs to a menu item.
    Shell shell(true);
    // Uses Qt's real active window, so the key press and the delegate's choice depend on the same
    // state.
    shell.keyWindow = [] { return QApplication::activeWindow(); };
    shell.delegate->applicationDidFinishLaunching();
    // Called by hand because the launch leaves showing the empty window to the scheduler, which
    // this test never runs.
    shell.player->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shell.player->window()));
    MainMenu::item(*shell.delegate->mainMenu()->menu("Orvan"), "showAboutPanel:")->trigger();
    ASSERT_NE(shell.delegate->aboutPanel(), nullptr);
    QDialog& panel = shell.delegate->aboutPanel()->panel();
    // Qt matches shortcuts against the active window, so the key press has to wait for the panel
    // to become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    QTest::keyClick(&panel, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(shell.delegate->aboutPanel(), nullptr);
    // The same command closes media when the panel is not key, so the count shows that it took the
    // other branch.
    EXPECT_EQ(std::count(shell.log->begin(), shell.log->end(), "closeMedia(true, none)"), 0);
}

// Every way of quitting ends in the one termination: the player prepares
// once, then the trace stops, then the loop ends, also with the About panel
// open; a second route does nothing.
TEST(AppDelegate, EveryQuitRoutePreparesOnceBeforeTheTraceStops)
{
    const struct {
        const char* name;
        std::function<void(Shell&)> route;
    } routes[] = {
        { "Quit Orvan", [](Shell& shell) { MainMenu::item(*shell.delegate->mainMenu()->menu("Orvan"), "terminate:")->trigger(); } },
        { "the player window closed", [](Shell& shell) { shell.player->closeWindow(); } },
        { "SIGTERM", [](Shell&) { std::raise(SIGTERM); } },
        { "SIGINT", [](Shell&) { std::raise(SIGINT); } },
        { "the delegate's terminate", [](Shell& shell) { shell.delegate->terminate(); } },
    };
    for (const auto& each : routes) {
        Shell shell(true);
        shell.delegate->applicationDidFinishLaunching();
        // Has to be installed before a route raises a signal, since the default action of SIGTERM
        // and SIGINT would end the test process; the ASSERT below guards that. Declared after the
        // Shell its handler refers to, it is destroyed first.
        const TerminationSignals terminationSignals([&](int) { shell.delegate->terminate(); });
        ASSERT_TRUE(terminationSignals.isInstalled());
        // The About panel open keeps nothing from ending.
        shell.delegate->showAboutPanel();
        shell.log->push_back("--- quit");
        each.route(shell);
        // Waiting runs the event loop, which lets a route finish that only starts the termination,
        // for up to five seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shell.delegate->hasTerminated(); }, 5000)) << each.name;
        // Two more routes after the end: a repeated "prepareForTermination" or "quit" would
        // lengthen the log compared below.
        shell.player->closeWindow();
        shell.delegate->terminate();
        EXPECT_EQ(shell.since("--- quit"), (Log { "--- quit", "prepareForTermination", "stopTrace", "quit" }))
            << each.name;
    }
}

} // namespace
} // namespace orvan
