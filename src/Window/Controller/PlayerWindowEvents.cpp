/*
 * Passes keys, window changes and screen changes on to the controller. A filter on the application
 * sees the events: keys go to the keyboard adapter if they are aimed at the window's first
 * receiver, and window events go to playerWindowEvent(), which only observes them. Screen signals
 * meet in screensChanged(), which makes one report of them in a later turn of the event loop. A
 * close is handled in two steps, saving at once and ending afterwards. The controller is held by
 * reference and has to outlive this object.
 */
#include "Window/Controller/PlayerWindowEvents.hpp"

#include "Controls/Keys/PlayerKeyboardAdapter.hpp"
#include "Controls/Navigation/PlayerNavigationCoordinating.hpp"
#include "Media/Opening/MediaReplacementCoordinating.hpp"
#include "Media/Persistence/PlayerPersistenceCoordinating.hpp"
#include "Presentation/PlayerPresentationCoordinating.hpp"
#include "Presentation/ProjectionCoordinating.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Controller/PlayerKeyMonitor.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Geometry/PlayerGeometryCoordinating.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace orvan {

// The keyboard adapter gets a raw pointer to the monitor, so monitor_ must stay declared before
// keyboard_: it is then made first and destroyed last. The key binding router is looked up through
// the controller at each use.
PlayerWindowEvents::PlayerWindowEvents(PlayerWindowController& controller, PlaybackTrace& trace)
    : controller_(controller)
    , monitor_(std::make_unique<PlayerKeyMonitor>(controller, trace))
    , keyboard_(std::make_unique<PlayerKeyboardAdapter>(
          [&controller]() -> PlayerKeyBindingRouter& { return controller.navigation().keyBindingRouter(); },
          controller, controller.scheduler(), monitor_.get()))
{
    qApp->installEventFilter(this);
    // Without a native window yet this does nothing, and the Show event tries again.
    followWindowScreen();
    watchScreens();
    // The new screen has to be watched as well, or its later geometry changes would go unnoticed.
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen*) {
        watchScreens();
        screensChanged();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this](QScreen*) { screensChanged(); });
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, [this](QScreen*) { screensChanged(); });
}

PlayerWindowEvents::~PlayerWindowEvents()
{
    // Taken off before the members are destroyed, so no event can reach the filter once keyboard_
    // is gone.
    qApp->removeEventFilter(this);
    disconnect(windowScreen_);
}

void PlayerWindowEvents::releaseHeldKeys() { keyboard_->cancelAll(); }

void PlayerWindowEvents::watchScreens()
{
    // Runs over all screens again whenever one is added. UniqueConnection keeps those already
    // watched from being connected twice; it works with member functions but not with lambdas.
    for (QScreen* screen : QGuiApplication::screens()) {
        connect(screen, &QScreen::geometryChanged, this, &PlayerWindowEvents::screensChanged, Qt::UniqueConnection);
        connect(screen, &QScreen::availableGeometryChanged, this, &PlayerWindowEvents::screensChanged,
            Qt::UniqueConnection);
    }
}

// One change of the desktop's layout sends several signals; the controller
// hears of it once.
void PlayerWindowEvents::screensChanged()
{
    if (screenChangePending_)
        return;
    screenChangePending_ = true;
    // Three signals in one turn set the flag once and give one report. The flag is cleared before
    // the callback, so a change the callback itself causes is reported again.
    QTimer::singleShot(0, this, [this] {
        screenChangePending_ = false;
        if (onScreenParametersChanged)
            onScreenParametersChanged();
    });
}

// The window's native window exists once it is first shown (or made).
void PlayerWindowEvents::followWindowScreen()
{
    QWindow* handle = controller_.playerWindow().windowHandle();
    // The window may be shown many times, but the connection is made once.
    if (!handle || windowScreen_)
        return;
    windowScreen_ = connect(handle, &QWindow::screenChanged, this, [this](QScreen* screen) {
        controller_.presentation().fitToCurrentScreen();
        controller_.projectionCoordinator().mainWindowMoved(screen, controller_.mediaReplacement().livePlaybacks());
    });
}

QWidget* PlayerWindowEvents::keyReceiver() const
{
    PlayerWindow& window = controller_.playerWindow();
    if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() == &window)
        return focus;
    // Not active: where its focus will be, as for an event sent to it.
    if (QWidget* focus = window.focusWidget())
        return focus;
    return &window;
}

bool PlayerWindowEvents::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    // Qt sends ShortcutOverride before it matches shortcuts, which is what lets the player claim a
    // key ahead of the menus.
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (watched != keyReceiver())
            return false;
        return keyboard_->handleKeyEvent(*static_cast<QKeyEvent*>(event));
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Close:
        // playerWindowEvent() returns false in every case, so these events are never withheld from
        // the window.
        return watched == &controller_.playerWindow() && playerWindowEvent(event);
    default:
        return false;
    }
}

bool PlayerWindowEvents::playerWindowEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        controller_.windowKeyChanged(event->type() == QEvent::WindowActivate);
        break;
    case QEvent::Move:
        controller_.geometry().saveWindowGeometry();
        break;
    case QEvent::Show:
        followWindowScreen();
        break;
    case QEvent::Close:
        // Closing the player window ends the program: everything is saved
        // now, and the ending follows once the close is through.
        controller_.sessionPersistence().saveAll();
        // The filter runs before the window has handled the close and may still refuse it. By the
        // next turn that is settled: a window still visible was not closed, and the program goes
        // on.
        QTimer::singleShot(0, this, [this] {
            if (!controller_.playerWindow().isVisible() && controller_.onWindowClosed_)
                controller_.onWindowClosed_();
        });
        break;
    default:
        break;
    }
    return false;
}

} // namespace orvan
