#pragma once

#include "Platform/Threads/Scheduler.hpp"
#include "Window/Controller/PlayerWindowControlling.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QGuiApplication;
class QWidget;

namespace orvan {

class AboutPanelController;
class DefaultMediaApplication;
class MainMenu;
enum class MediaAssociationGroup;

// The application's delegate: it drives the launch (policy, launch trace,
// the one player window, the main menu, then the first file, the last
// session or an empty window), turns open requests into openings of the
// player, passes the application's focus on, brings the window back on
// reopen, closes the media or the About panel, and ends the program
// through one termination path, whatever asked for it. Main thread only.
class AppDelegate final {
public:
    // What the delegate reaches outside itself; tests replace each part.
    struct Environment {
        std::function<std::shared_ptr<PlayerWindowControlling>()> makePlayer;
        std::function<void()> startWatchingPolicy;
        std::function<void()> startLaunchTrace;
        // Stops the trace session, waiting for its file to be written.
        std::function<void()> stopTrace;
        // Leaves the main loop.
        std::function<void()> quit;
        std::function<void()> activateApplication;
        // The window that has the keyboard, if any.
        std::function<QWidget*()> keyWindow;
        // Opens a folder in the desktop's file manager.
        std::function<void(const std::filesystem::path&)> openFolder;
        Scheduler* scheduler = nullptr;
        // The registration as the desktop's default player; none offers it not.
        std::shared_ptr<DefaultMediaApplication> defaultApplication;
        // A modal question: true for its first button.
        std::function<bool(const std::string& message, const std::string& informative, const std::string& accept)> confirm;
        // A modal warning.
        std::function<void(const std::string& message, const std::string& informative)> warn;
        // The main menu is built into the player window at launch.
        bool buildsMenus = true;

        // The program's own: the real policy, trace, windows and loop.
        static Environment standard(std::function<std::shared_ptr<PlayerWindowControlling>()> makePlayer);
    };

    explicit AppDelegate(Environment environment);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Routes the application's focus, its last window, the session's
    // logout and its end into the delegate.
    void connect(QGuiApplication& application);

    void applicationDidFinishLaunching();
    // An open request (the command line, another launch): of several files
    // only the first opens.
    void openURLs(const std::vector<std::filesystem::path>& urls);
    void applicationDidBecomeActive();
    void applicationDidResignActive();
    // The program was launched again without files.
    bool applicationShouldHandleReopen();

    // The one way the program ends: the player prepares (once), the trace
    // session stops, then the main loop is left. Later calls do nothing.
    void terminate();
    bool hasTerminated() const { return terminated_; }

    // Close Media (Ctrl+W): closes the key window when it is not the
    // player's (the About panel), else the player's media.
    void closeMediaOrAbout();
    void showAboutPanel();
    // "Make Default Video Player" and "Make Default Audio Player": after
    // the user's confirmation, for every type the policy lists.
    void makeDefaultVideoPlayer();
    void makeDefaultAudioPlayer();
    void confirmAndMakeDefault(MediaAssociationGroup group);
    // The delegate's menu items: the default-player items are off while a
    // registration runs and once the player is the group's default.
    bool validateMenuItem(const std::string& action) const;

    PlayerWindowControlling* player() const { return player_.get(); }
    AboutPanelController* aboutPanel() const { return aboutPanel_.get(); }
    MainMenu* mainMenu() const { return mainMenu_.get(); }
    bool isEmptyWindowPending() const { return emptyWindowPresentation_.isActive(); }
    const std::vector<std::filesystem::path>& pendingOpenURLs() const { return pendingOpenURLs_; }

private:
    void acceptOpenRequest(const std::vector<std::filesystem::path>& urls);
    void presentEmptyWindow();
    void buildMenus(PlayerWindowControlling& player);

    Environment environment_;
    std::shared_ptr<PlayerWindowControlling> player_;
    std::vector<std::filesystem::path> pendingOpenURLs_;
    Timer emptyWindowPresentation_;
    std::unique_ptr<MainMenu> mainMenu_;
    std::unique_ptr<AboutPanelController> aboutPanel_;
    bool terminated_ = false;
};

} // namespace orvan
