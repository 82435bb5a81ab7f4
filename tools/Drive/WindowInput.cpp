#include "WindowInput.hpp"

#include "SeenInput.hpp"
#include "ToolMainLoop.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

// Last: their macros (None, Bool, KeyPress) would clash with Qt's names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace orvan::tools {

namespace {

// The X errors of our own requests (a focus given to a window not yet
// mapped, say) are answers, not reasons to end the program as Xlib's
// default handler would.
int ignoreError(Display*, XErrorEvent*) { return 0; }

KeySym modifierKeysym(KeyModifier modifier)
{
    switch (modifier) {
    case KeyModifier::shift:
        return XK_Shift_L;
    case KeyModifier::control:
        return XK_Control_L;
    case KeyModifier::alt:
        return XK_Alt_L;
    case KeyModifier::super:
        break;
    }
    return XK_Super_L;
}

} // namespace

struct WindowInput::Connection {
    Display* display = nullptr;
    // The handler before ours (Qt's), given back at the end.
    XErrorHandler previousHandler = nullptr;
    bool handling = false;
    ~Connection()
    {
        if (display)
            XCloseDisplay(display);
        if (handling)
            XSetErrorHandler(previousHandler);
    }
};

std::unique_ptr<WindowInput> WindowInput::open(QWidget& window, std::string& reason)
{
    auto connection = std::make_unique<Connection>();
    // The display Qt shows the window on.
    connection->display = XOpenDisplay(nullptr);
    if (!connection->display) {
        reason = std::string("the X display ") + (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "(none)")
            + " cannot be opened";
        return nullptr;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(connection->display, &event, &error, &major, &minor)) {
        reason = "the X server has no XTEST extension";
        return nullptr;
    }
    connection->previousHandler = XSetErrorHandler(ignoreError);
    connection->handling = true;
    return std::unique_ptr<WindowInput>(new WindowInput(window, std::move(connection)));
}

WindowInput::WindowInput(QWidget& window, std::unique_ptr<Connection> connection)
    : window_(window)
    , connection_(std::move(connection))
    , seen_(std::make_unique<SeenInput>())
{
    QCoreApplication::instance()->installEventFilter(seen_.get());
}

WindowInput::~WindowInput()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(seen_.get());
}

void WindowInput::flush() const { XSync(connection_->display, False); }

// Without a window manager (Xvfb) nobody gives the window the keyboard: it
// takes the X input focus itself, and keys are sent once Qt calls it active.
bool WindowInput::focus(double limit)
{
    if (window_.isActiveWindow())
        return true;
    XSetInputFocus(connection_->display, static_cast<Window>(window_.winId()), RevertToParent, CurrentTime);
    flush();
    window_.activateWindow();
    return runMainLoopUntil([this] { return window_.isActiveWindow(); }, limit);
}

bool WindowInput::keyCodes(const KeyChord& chord, std::vector<unsigned char>& codes) const
{
    Display* display = connection_->display;
    std::vector<KeySym> keysyms;
    for (const auto modifier : chord.modifiers)
        keysyms.push_back(modifierKeysym(modifier));
    // A keysym on the shifted level of its key ("greater", "D") is typed with
    // Shift, as a user types it.
    const KeyCode key = XKeysymToKeycode(display, chord.keysym);
    if (key != 0 && XkbKeycodeToKeysym(display, key, 0, 0) != chord.keysym
        && XkbKeycodeToKeysym(display, key, 0, 1) == chord.keysym)
        keysyms.push_back(XK_Shift_L);
    keysyms.push_back(chord.keysym);
    // Each key pressed once: a key pressed again while down gives no second
    // release to wait for.
    codes.clear();
    for (const KeySym keysym : keysyms) {
        const KeyCode code = XKeysymToKeycode(display, keysym);
        if (code == 0)
            return false;
        if (std::find(codes.begin(), codes.end(), code) == codes.end())
            codes.push_back(code);
    }
    return true;
}

WindowInput::Outcome WindowInput::key(const KeyChord& chord, double holdSeconds, double limit)
{
    Display* display = connection_->display;
    std::vector<unsigned char> codes;
    if (!keyCodes(chord, codes))
        return Outcome::noKey;
    if (!focus(limit))
        return Outcome::unseen;
    seen_->keyRepeats = 0;
    const int releases = seen_->keyReleases + static_cast<int>(codes.size());
    for (const KeyCode code : codes)
        XTestFakeKeyEvent(display, code, True, CurrentTime);
    flush();
    // The server repeats a held key by its own auto-repeat, XTEST's keys as a
    // keyboard's; nothing here turns it on or off, as that is the whole
    // server's setting. Xvfb starts with it on, 660 ms before the first
    // repeat and one each 40 ms after, and Qt asks for detectable
    // auto-repeat: the window sees auto-repeated presses and one release at
    // the end, about 9 presses in a hold of 1 s.
    if (holdSeconds > 0) {
        QElapsedTimer held;
        held.start();
        runMainLoopUntil([&] { return held.elapsed() >= holdSeconds * 1000; }, holdSeconds + 1);
    }
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
        XTestFakeKeyEvent(display, *code, False, CurrentTime);
    flush();
    return runMainLoopUntil([&] { return seen_->keyReleases >= releases; }, limit) ? Outcome::handled
                                                                                   : Outcome::unseen;
}

WindowInput::Outcome WindowInput::press(const KeyChord& chord, double limit)
{
    std::vector<unsigned char> codes;
    if (!keyCodes(chord, codes))
        return Outcome::noKey;
    if (!focus(limit))
        return Outcome::unseen;
    const int presses = seen_->keyPresses + static_cast<int>(codes.size());
    for (const KeyCode code : codes)
        XTestFakeKeyEvent(connection_->display, code, True, CurrentTime);
    flush();
    return runMainLoopUntil([&] { return seen_->keyPresses >= presses; }, limit) ? Outcome::handled
                                                                                 : Outcome::unseen;
}

WindowInput::Outcome WindowInput::release(const KeyChord& chord, double limit)
{
    std::vector<unsigned char> codes;
    if (!keyCodes(chord, codes))
        return Outcome::noKey;
    const int releases = seen_->keyReleases + static_cast<int>(codes.size());
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
        XTestFakeKeyEvent(connection_->display, *code, False, CurrentTime);
    flush();
    return runMainLoopUntil([&] { return seen_->keyReleases >= releases; }, limit) ? Outcome::handled
                                                                                   : Outcome::unseen;
}

// A small window beside the player's, which takes the X input focus itself
// as the player window does without a window manager.
WindowInput::Outcome WindowInput::elsewhere(double limit)
{
    if (!elsewhere_) {
        elsewhere_ = std::make_unique<QWidget>();
        elsewhere_->setWindowTitle(QStringLiteral("Elsewhere"));
        elsewhere_->setFocusPolicy(Qt::StrongFocus);
        elsewhere_->setGeometry(0, 0, 160, 90);
    }
    elsewhere_->show();
    if (!runMainLoopUntil([this] { return elsewhere_->windowHandle() && elsewhere_->windowHandle()->isExposed(); },
            limit))
        return Outcome::unseen;
    XSetInputFocus(connection_->display, static_cast<Window>(elsewhere_->winId()), RevertToParent, CurrentTime);
    flush();
    elsewhere_->activateWindow();
    return runMainLoopUntil([this] { return elsewhere_->isActiveWindow() && !window_.isActiveWindow(); }, limit)
        ? Outcome::handled
        : Outcome::unseen;
}

bool WindowInput::inside(WindowPoint point) const
{
    return point.x >= 0 && point.y >= 0 && point.x < window_.width() && point.y < window_.height();
}

// Where the X server has the window now, which a drag of the window itself
// may have changed since Qt last heard.
std::pair<int, int> WindowInput::onScreen(WindowPoint point) const
{
    Display* display = connection_->display;
    const double scale = window_.devicePixelRatioF();
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, static_cast<Window>(window_.winId()), DefaultRootWindow(display),
        static_cast<int>(std::lround(point.x * scale)), static_cast<int>(std::lround(point.y * scale)), &x, &y, &child);
    return { x, y };
}

void WindowInput::movePointer(std::pair<int, int> to)
{
    XTestFakeMotionEvent(connection_->display, DefaultScreen(connection_->display), to.first, to.second, CurrentTime);
    flush();
}

WindowInput::Outcome WindowInput::click(WindowPoint at, int count, bool right, double limit, double apart)
{
    if (!inside(at))
        return Outcome::outside;
    movePointer(onScreen(at));
    const unsigned button = right ? 3 : 1;
    const int releases = seen_->buttonReleases + count;
    QElapsedTimer elapsed;
    elapsed.start();
    for (int index = 0; index < count; ++index) {
        if (index > 0 && apart > 0) {
            flush();
            runMainLoopUntil([&] { return elapsed.elapsed() >= apart * 1000 * index; }, apart + 1);
        }
        XTestFakeButtonEvent(connection_->display, button, True, CurrentTime);
        XTestFakeButtonEvent(connection_->display, button, False, CurrentTime);
    }
    flush();
    return runMainLoopUntil([&] { return seen_->buttonReleases >= releases; }, limit) ? Outcome::handled
                                                                                      : Outcome::unseen;
}

WindowInput::Outcome WindowInput::scroll(WindowPoint at, unsigned button, int count, bool shift, double limit)
{
    if (!inside(at))
        return Outcome::outside;
    Display* display = connection_->display;
    const KeyCode shiftKey = XKeysymToKeycode(display, XK_Shift_L);
    if (shift && shiftKey == 0)
        return Outcome::noKey;
    movePointer(onScreen(at));
    if (shift)
        XTestFakeKeyEvent(display, shiftKey, True, CurrentTime);
    const int wheels = seen_->wheels + count;
    QElapsedTimer elapsed;
    elapsed.start();
    for (int index = 0; index < count; ++index) {
        if (index > 0)
            runMainLoopUntil([&] { return elapsed.elapsed() >= 30 * index; }, 1);
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
        flush();
    }
    const bool seen = runMainLoopUntil([&] { return seen_->wheels >= wheels; }, limit);
    if (shift) {
        XTestFakeKeyEvent(display, shiftKey, False, CurrentTime);
        flush();
    }
    return seen ? Outcome::handled : Outcome::unseen;
}

WindowInput::Outcome WindowInput::move(WindowPoint to, double limit)
{
    const auto target = onScreen(to);
    Display* display = connection_->display;
    Window root = 0, child = 0;
    int x = 0, y = 0, windowX = 0, windowY = 0;
    unsigned buttons = 0;
    // A pointer already there moves nowhere, and no event comes of it.
    if (XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &windowX, &windowY, &buttons)
        && x == target.first && y == target.second)
        return Outcome::handled;
    // Beyond the window the window sees only its leaving, and nothing when
    // the pointer was outside already.
    if (!inside(to)) {
        const auto origin = onScreen({ 0, 0 });
        const double scale = window_.devicePixelRatioF();
        const bool wasInside = x >= origin.first && y >= origin.second && x < origin.first + window_.width() * scale
            && y < origin.second + window_.height() * scale;
        const int leaves = seen_->leaves;
        movePointer(target);
        if (!wasInside)
            return Outcome::handled;
        return runMainLoopUntil([&] { return seen_->leaves > leaves; }, limit) ? Outcome::handled : Outcome::unseen;
    }
    seen_->lastMove = { -1, -1 };
    movePointer(target);
    const double scale = window_.devicePixelRatioF();
    const QPointF expected(target.first / scale, target.second / scale);
    const auto arrived = [&] {
        return std::abs(seen_->lastMove.x() - expected.x()) < 1 && std::abs(seen_->lastMove.y() - expected.y()) < 1;
    };
    return runMainLoopUntil(arrived, limit) ? Outcome::handled : Outcome::unseen;
}

// Pressed at one point and moved in a straight line to the other, a step
// each 1/60 s, as a hand drags; both points are where the window was when
// the drag began, since dragging may move the window itself.
WindowInput::Outcome WindowInput::drag(WindowPoint from, WindowPoint to, double seconds, double limit)
{
    if (!inside(from))
        return Outcome::outside;
    const auto start = onScreen(from);
    const auto end = onScreen(to);
    movePointer(start);
    XTestFakeButtonEvent(connection_->display, 1, True, CurrentTime);
    flush();
    const int steps = std::max(1, static_cast<int>(std::ceil(seconds * 60)));
    QElapsedTimer elapsed;
    elapsed.start();
    for (int step = 1; step <= steps; ++step) {
        const double along = static_cast<double>(step) / steps;
        movePointer({ static_cast<int>(std::lround(start.first + (end.first - start.first) * along)),
            static_cast<int>(std::lround(start.second + (end.second - start.second) * along)) });
        runMainLoopUntil([&] { return elapsed.elapsed() >= seconds * 1000 * along; }, seconds + 1);
    }
    const int releases = seen_->buttonReleases + 1;
    XTestFakeButtonEvent(connection_->display, 1, False, CurrentTime);
    flush();
    return runMainLoopUntil([&] { return seen_->buttonReleases >= releases; }, limit) ? Outcome::handled
                                                                                      : Outcome::unseen;
}

QImage WindowInput::capture() const
{
    flush();
    QScreen* screen = window_.screen();
    if (!screen)
        return {};
    return screen->grabWindow(window_.winId()).toImage();
}

int WindowInput::repeats() const { return seen_->keyRepeats; }

} // namespace orvan::tools
