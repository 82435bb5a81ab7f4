/*
 * Holds the application's life cycle together: launch makes the player and its menus, and later
 * events are passed to that player or dropped while there is none. Two pieces of state bridge the
 * launch: a file requested before the player exists is kept for it, and a zero-delay timer holds
 * back the empty window so that an early file can take its place. Window closing, logout, the Quit
 * command and Qt's own quit signal all run into terminate(), whose flag lets the work happen once.
 * Outside effects go through the Environment's functions, and most of those may be unset.
 */
#include "Application/Shell/AppDelegate.hpp"

#include "Application/Shell/AboutPanel.hpp"
#include "Application/Shell/DefaultMediaApplication.hpp"
#include "Application/Shell/MainMenu.hpp"
#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Platform/Files/Locations.hpp"
#include "Policy/AppPolicyLoader.hpp"
#include "Window/Chrome/PlayerWindow.hpp"

#include <QApplication>
#include <QDesktopServices>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSessionManager>
#include <QUrl>

#include <cctype>

namespace orvan {

AppDelegate::Environment AppDelegate::Environment::standard(
    std::function<std::shared_ptr<PlayerWindowControlling>()> makePlayer)
{
    // startLaunchTrace is left unset here. The launch skips it when empty, so a caller that wants
    // a launch trace fills it in.
    Environment environment;
    environment.makePlayer = std::move(makePlayer);
    environment.startWatchingPolicy = [] {
        AppPolicy::startWatchingBundledFile([](bool enabled) { PlaybackTrace::shared().setEnabled(enabled); });
    };
    environment.stopTrace = [] { PlaybackTrace::shared().stop(false); };
    environment.quit = [] { QCoreApplication::quit(); };
    environment.activateApplication = [] {};
    environment.keyWindow = [] { return QApplication::activeWindow(); };
    // fromLocalFile builds a proper file URL from a plain path, including one with spaces such as
    // the licenses folder's.
    environment.openFolder = [](const std::filesystem::path& folder) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
    };
    environment.scheduler = &MainThreadScheduler::shared();
    environment.defaultApplication = DefaultMediaApplication::create();
    environment.confirm = [](const std::string& message, const std::string& informative, const std::string& accept) {
        QMessageBox alert(QMessageBox::NoIcon, QString::fromStdString(message), QString::fromStdString(message));
        alert.setInformativeText(QString::fromStdString(informative));
        QPushButton* first = alert.addButton(QString::fromStdString(accept), QMessageBox::AcceptRole);
        alert.addButton(QMessageBox::Cancel);
        alert.setDefaultButton(first);
        // exec() runs an event loop of its own, so other events reach the delegate while the
        // question is open. State that matters after the answer has to be read after it.
        alert.exec();
        // Only the accept button gives true; Cancel and Escape both give false.
        return alert.clickedButton() == first;
    };
    environment.warn = [](const std::string& message, const std::string& informative) {
        QMessageBox alert(QMessageBox::Warning, QString::fromStdString(message), QString::fromStdString(message));
        alert.setInformativeText(QString::fromStdString(informative));
        alert.exec();
    };
    return environment;
}

AppDelegate::AppDelegate(Environment environment)
    : environment_(std::move(environment))
{
}

AppDelegate::~AppDelegate()
{
    // The panel and the menu refer to the player.
    aboutPanel_.reset();
    mainMenu_.reset();
}

void AppDelegate::connect(QGuiApplication& application)
{
    // Quitting is always this delegate's termination, never Qt's own.
    application.setQuitOnLastWindowClosed(false);
    // The lambdas in this method capture the delegate without a context object, so destroying it
    // does not disconnect them: it has to live as long as the application can emit these signals.
    // Every state but active, such as hidden or suspended, counts as losing focus.
    QObject::connect(&application, &QGuiApplication::applicationStateChanged, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            applicationDidBecomeActive();
        else
            applicationDidResignActive();
    });
    QObject::connect(&application, &QGuiApplication::lastWindowClosed, [this] { terminate(); });
    // At logout the session manager asks for the data to be saved; the
    // program saves by ending as Quit ends it.
    QObject::connect(&application, &QGuiApplication::commitDataRequest, [this](QSessionManager&) { terminate(); });
    // Catches a quit that did not start in terminate(). When it did, the flag is already set and
    // this call returns at once.
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [this] { terminate(); });
}

void AppDelegate::applicationDidFinishLaunching()
{
    // Once, and not at all when the program is already ending.
    if (player_ || terminated_)
        return;
    // The policy watch and the launch trace start before the player is made, so both are in place
    // while it is constructed.
    if (environment_.startWatchingPolicy)
        environment_.startWatchingPolicy();
    if (environment_.startLaunchTrace)
        environment_.startLaunchTrace();
    // Called without a test, unlike the optional steps around it: makePlayer must be set and must
    // return a player.
    player_ = environment_.makePlayer();
    player_->setOnWindowClosed([this] { terminate(); });
    if (environment_.buildsMenus)
        buildMenus(*player_);
    if (environment_.activateApplication)
        environment_.activateApplication();

    if (!pendingOpenURLs_.empty()) {
        // Copied before the list is cleared, since a reference to its front would dangle. A
        // requested file takes precedence over the last session, which is then not restored.
        const auto url = pendingOpenURLs_.front();
        pendingOpenURLs_.clear();
        player_->open(url, true, true);
        return;
    }
    if (player_->restoreLastSessionIfAvailable())
        return;
    // The empty window shows once the launch pass is over, unless a file
    // arrives first.
    emptyWindowPresentation_ = environment_.scheduler->after(0, [this] { presentEmptyWindow(); });
}

void AppDelegate::presentEmptyWindow()
{
    if (!player_)
        return;
    QWidget* window = player_->window();
    // The window may have been shown by other means by now, in which case there is nothing left to
    // present.
    if (!window || window->isVisible())
        return;
    player_->showWindow();
}

void AppDelegate::openURLs(const std::vector<std::filesystem::path>& urls)
{
    acceptOpenRequest(urls);
}

void AppDelegate::acceptOpenRequest(const std::vector<std::filesystem::path>& urls)
{
    if (urls.empty() || terminated_)
        return;
    const auto& url = urls.front();
    if (!player_) {
        // Replaces an earlier request instead of adding to it: with a.mkv and then b.mkv before
        // launch, only b.mkv opens.
        pendingOpenURLs_ = { url };
        return;
    }
    QWidget* window = player_->window();
    const bool reveal = window && !window->isVisible();
    // Has to be read before the cancel below, which makes the timer inactive. A file that beats
    // the empty window gets true for both flags; one for a window already on screen gets false for
    // both; one for a window hidden later is revealed, but without natural size.
    const bool naturalSize = emptyWindowPresentation_.isActive() ? reveal : false;
    emptyWindowPresentation_.cancel();
    player_->open(url, reveal, naturalSize);
}

void AppDelegate::applicationDidBecomeActive()
{
    if (player_)
        player_->applicationFocusChanged(true);
}

void AppDelegate::applicationDidResignActive()
{
    if (player_)
        player_->applicationFocusChanged(false);
}

bool AppDelegate::applicationShouldHandleReopen()
{
    if (!player_ || terminated_)
        return true;
    if (QWidget* window = player_->window()) {
        // Raising alone does not bring back a minimized window, so it is restored first.
        if (window->isMinimized())
            window->showNormal();
        window->raise();
        window->activateWindow();
    }
    return true;
}

void AppDelegate::terminate()
{
    if (terminated_)
        return;
    // Set before anything else because the steps below can lead back here: leaving the main loop
    // emits aboutToQuit, which is connected to this method.
    terminated_ = true;
    emptyWindowPresentation_.cancel();
    // The player prepares while the trace session is still open, and the loop is left last, after
    // both have finished.
    if (player_)
        player_->prepareForTermination();
    if (environment_.stopTrace)
        environment_.stopTrace();
    if (environment_.quit)
        environment_.quit();
}

void AppDelegate::closeMediaOrAbout()
{
    QWidget* key = environment_.keyWindow ? environment_.keyWindow() : nullptr;
    // With the player's window in front, or no window at all, the command falls through to the
    // media. Closing the About panel here runs its callback, which resets aboutPanel_ before
    // close() returns.
    if (key && (!player_ || key != player_->window())) {
        key->close();
        return;
    }
    if (player_)
        player_->closeMedia(true, std::nullopt);
}

void AppDelegate::showAboutPanel()
{
    if (!aboutPanel_) {
        // The callback destroys the controller from inside its own panel's closeEvent. This works
        // because the controller's destructor only schedules the panel's deletion. The next call
        // then makes a fresh panel with current policy values.
        aboutPanel_ = std::make_unique<AboutPanelController>(
            [this] { aboutPanel_.reset(); }, environment_.openFolder);
        if (environment_.activateApplication)
            environment_.activateApplication();
    }
    aboutPanel_->show();
}

void AppDelegate::makeDefaultVideoPlayer() { confirmAndMakeDefault(MediaAssociationGroup::video); }

void AppDelegate::makeDefaultAudioPlayer() { confirmAndMakeDefault(MediaAssociationGroup::audio); }

void AppDelegate::confirmAndMakeDefault(MediaAssociationGroup group)
{
    std::string name = displayName(group);
    std::string title = name;
    // Turns a name such as video into Video for the question's title. front() needs a name that is
    // not empty, and the cast is there because toupper is undefined for negative char values.
    title.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(title.front())));
    const bool confirmed = environment_.confirm
        && environment_.confirm("Make Orvan the Default " + title + " Player?",
            "Orvan will become the default app for the supported " + name + " filename extensions.", "Make Default");
    // A missing confirm function counts as a refusal. Whether a change is running is tested after
    // the question, as one may have begun while it was open.
    if (!confirmed || !environment_.defaultApplication || environment_.defaultApplication->isChangingDefaults())
        return;
    // The callback uses the delegate, so it may only run while the delegate exists.
    environment_.defaultApplication->makeDefault(group, [this](const std::vector<DefaultMediaApplication::Failure>& failures) {
        // Done on failure too, since some types may have changed, and before the warning, which is
        // modal and would hold the update back.
        if (mainMenu_)
            mainMenu_->revalidateOpenMenus();
        if (failures.empty() || !environment_.warn)
            return;
        // Joins the extensions of all failures: one with mkv and mp4 and another with avi give
        // ".mkv, .mp4, .avi". The error text is taken from the first failure alone.
        std::string extensions;
        for (const auto& failure : failures) {
            for (const auto& extension : failure.filenameExtensions)
                extensions += (extensions.empty() ? "." : ", .") + extension;
        }
        environment_.warn("Some File Associations Could Not Be Changed",
            "Orvan could not become the default app for " + extensions + ".\n\n" + failures.front().error);
    });
}

bool AppDelegate::validateMenuItem(const std::string& action) const
{
    // Other actions are always enabled; only the two default-player items depend on the
    // registration.
    if (action != "makeDefaultVideoPlayer:" && action != "makeDefaultAudioPlayer:")
        return true;
    const auto& registration = environment_.defaultApplication;
    // Without a registration the items stay off, matching confirmAndMakeDefault, which does
    // nothing in that case.
    if (!registration || registration->isChangingDefaults())
        return false;
    return !registration->isDefault(
        action == "makeDefaultVideoPlayer:" ? MediaAssociationGroup::video : MediaAssociationGroup::audio);
}

void AppDelegate::buildMenus(PlayerWindowControlling& player)
{
    // Without a window no menu is built and mainMenu_ stays null, which its users test for.
    QWidget* window = player.window();
    if (!window)
        return;
    auto* bar = new QMenuBar;
    // The player's own window carries the bar in its title strip; a widget of another type simply
    // gets it as a child.
    if (auto* playerWindow = dynamic_cast<PlayerWindow*>(window))
        playerWindow->titleStrip().setMenuBar(bar);
    else
        bar->setParent(window);
    MainMenu::Commands commands;
    commands.showAboutPanel = [this] { showAboutPanel(); };
    commands.closeMediaOrAbout = [this] { closeMediaOrAbout(); };
    // Quit goes through terminate() rather than straight to the main loop, so that the player
    // prepares and the trace stops first.
    commands.quit = [this] { terminate(); };
    commands.makeDefaultVideoPlayer = [this] { makeDefaultVideoPlayer(); };
    commands.makeDefaultAudioPlayer = [this] { makeDefaultAudioPlayer(); };
    commands.validateDelegateItem = [this](const std::string& action) { return validateMenuItem(action); };
    mainMenu_ = std::make_unique<MainMenu>(*window, *bar, player, std::move(commands));
    // The player can outlive the menu, because the destructor drops the menu first and others may
    // share the player. A call from it after that finds mainMenu_ null.
    player.setOnMenusNeedRevalidation([this] {
        if (mainMenu_)
            mainMenu_->revalidateOpenMenus();
    });
}

} // namespace orvan
