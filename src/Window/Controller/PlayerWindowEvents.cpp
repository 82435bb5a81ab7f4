#include "Window/Controller/PlayerWindowEvents.hpp"

#include "Controls/Keys/PlayerKeyboardAdapter.hpp"
#include "Controls/Navigation/PlayerNavigationCoordinating.hpp"
#include "Presentation/PlayerPresentationCoordinating.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Geometry/PlayerGeometryCoordinating.hpp"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

namespace orvan {

PlayerWindowEvents::PlayerWindowEvents(PlayerWindowController& controller)
    : controller_(controller)
    , keyboard_(std::make_unique<PlayerKeyboardAdapter>(
          [&controller]() -> PlayerKeyBindingRouter& { return controller.navigation().keyBindingRouter(); },
          controller, controller.scheduler()))
{
    controller_.playerWindow().installEventFilter(this);
    controller_.rootView().installEventFilter(this);
    watchScreens();
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen*) {
        watchScreens();
        screensChanged();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this](QScreen*) { screensChanged(); });
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, [this](QScreen*) { screensChanged(); });
}

PlayerWindowEvents::~PlayerWindowEvents()
{
    controller_.rootView().removeEventFilter(this);
    controller_.playerWindow().removeEventFilter(this);
}

void PlayerWindowEvents::watchScreens()
{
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
    QTimer::singleShot(0, this, [this] {
        screenChangePending_ = false;
        if (onScreenParametersChanged)
            onScreenParametersChanged();
    });
}

bool PlayerWindowEvents::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &controller_.playerWindow()) {
        switch (event->type()) {
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
            controller_.windowKeyChanged(event->type() == QEvent::WindowActivate);
            break;
        case QEvent::Close:
            // After the window's own handling has decided.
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
    if (watched == &controller_.rootView())
        return keyEvent(event);
    return false;
}

// Until the key monitor with the window's own keys exists: Escape leaves
// the full screen or closes the window, and every other key goes to the
// key table.
bool PlayerWindowEvents::keyEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (const auto* key = static_cast<QKeyEvent*>(event); key->key() == Qt::Key_Escape && !key->isAutoRepeat()) {
            // Escape leaves the full-screen presentation before it closes anything.
            if (controller_.geometry().isPresentationMode())
                controller_.presentation().toggleFullScreen();
            else
                controller_.playerWindow().close();
            return true;
        }
        [[fallthrough]];
    case QEvent::ShortcutOverride:
    case QEvent::KeyRelease:
        return keyboard_->handleKeyEvent(*static_cast<QKeyEvent*>(event));
    case QEvent::FocusOut:
        // Keys released while the window is not listening would stay held.
        keyboard_->cancelAll();
        return false;
    default:
        return false;
    }
}

} // namespace orvan
