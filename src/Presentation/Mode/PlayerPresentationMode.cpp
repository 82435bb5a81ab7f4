/*
 * Switches the player window between its windowed look and a borderless cover of its whole screen.
 * No flag is stored here: isActive reads the geometry coordinator each time, so where a check
 * stands relative to a mode change decides what it sees. Entering first gives that coordinator the
 * windowed geometry, then alters the window; leaving reads the border and frame back from it.
 * Focus, status text, title strip and cursor are brought into line after the window itself has
 * changed.
 */
#include "Presentation/Mode/PlayerPresentationMode.hpp"

#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Policy/AppPolicy.hpp"
#include "Presentation/PlayerPresentationCoordinating.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Geometry/PlayerGeometryCoordinating.hpp"
#include "Window/Geometry/WindowExtents.hpp"
#include "Window/Views/HUD/StatusDisplayView.hpp"

#include <QScreen>

namespace orvan {

PlayerPresentationMode::PlayerPresentationMode(PlayerWindowController& player, PlayerPresentationCoordinating& chrome)
    : player_(player)
    , chrome_(chrome)
{
}

bool PlayerPresentationMode::isActive() const { return player_.geometry().isPresentationMode(); }

void PlayerPresentationMode::toggleFullScreen()
{
    if (!player_.playback()->state().hasVideo())
        return;
    if (isActive())
        exit();
    else
        enter();
}

void PlayerPresentationMode::enter()
{
    PlayerWindow& window = player_.playerWindow();
    const QScreen* screen = WindowExtents::screenOf(window);
    if (!screen)
        return;
    // The capture comes before the border and frame change; taken later, it would find the
    // screen-sized window instead of the windowed one.
    player_.geometry().captureWindowedGeometryForPresentation(window, *screen);
    window.setBorderless(true);
    coverScreen(*screen);
    bringForward();
    showFileName(player_.playback()->state());
    if (!chrome_.areControlsVisible())
        chrome_.updateCursorPolicy();
    else
        chrome_.showCursor();
}

void PlayerPresentationMode::exit() { leave(true); }

void PlayerPresentationMode::leaveForSizing() { leave(false); }

void PlayerPresentationMode::leave(bool restoresFrame)
{
    if (!isActive())
        return;
    PlayerWindow& window = player_.playerWindow();
    PlayerGeometryCoordinating& geometry = player_.geometry();
    // Only the full-screen bit is cleared, so other window states, such as maximized, stay as they
    // are.
    window.setWindowState(window.windowState() & ~Qt::WindowFullScreen);
    window.setBorderless(geometry.normalWindowIsBorderless());
    geometry.restoreWindowedResizeMode();
    player_.statusDisplayView().setDefaultText(std::nullopt);
    chrome_.setWindowChromeVisible(chrome_.areControlsVisible(), false);
    if (restoresFrame) {
        // No kept frame, or one that gives no pixel frame, leaves the window where it is; it is
        // windowed again either way.
        if (const auto restored = geometry.restoredWindowFrame()) {
            if (const auto pixels = WindowExtents::pixelFrame(*restored))
                window.setGeometry(*pixels);
        }
    }
    bringForward();
    chrome_.showCursor();
    chrome_.cancelCursorTimer();
}

void PlayerPresentationMode::fitToCurrentScreen()
{
    if (!isActive())
        return;
    PlayerWindow& window = player_.playerWindow();
    const QScreen* screen = WindowExtents::screenOf(window);
    // A window already on the screen's frame is left alone, which spares clearing and setting its
    // full-screen state again.
    if (screen && window.geometry() != screen->geometry())
        coverScreen(*screen);
}

// The window manager hides its panels for a full-screen window; a desktop
// without one leaves the frame to the window itself. A new frame clears the
// window's full-screen state, so the state comes after it.
void PlayerPresentationMode::coverScreen(const QScreen& screen)
{
    PlayerWindow& window = player_.playerWindow();
    window.setGeometry(screen.geometry());
    window.setWindowState(window.windowState() | Qt::WindowFullScreen);
}

void PlayerPresentationMode::forceWindowedAfterMediaClose()
{
    PlayerWindow& window = player_.playerWindow();
    if (isActive()) {
        window.setWindowState(window.windowState() & ~Qt::WindowFullScreen);
        window.setBorderless(player_.geometry().normalWindowIsBorderless());
    }
    // Applied whether or not the presentation was on, and after the isActive check above, because
    // the resize mode is what that check depends on.
    player_.geometry().applyResizeMode({ .kind = PlayerResizeMode::Kind::free }, window);
    chrome_.setWindowChromeVisible(true, false);
}

void PlayerPresentationMode::playbackIdentityChanged(const PlaybackState& state)
{
    // Sound alone never stays in the presentation.
    if (state.isAudioOnly() && isActive())
        exit();
    chrome_.updateFullScreenButtonAvailability();
    // Asked again because exit above may just have ended the presentation and cleared the name,
    // which must not be put back.
    if (isActive())
        showFileName(state);
}

bool PlayerPresentationMode::pointerIsEffectivelyInsidePlayer(const QPointF& point, const QWidget& window) const
{
    // As a QRectF the right and bottom edges are left plus width and top plus height, and they are
    // excluded: on a 1920 wide screen starting at 0, x = 1920 already belongs to the neighbour.
    const QRectF frame(window.geometry());
    const bool inFrame = point.x() >= frame.left() && point.x() < frame.right() && point.y() >= frame.top()
        && point.y() < frame.bottom();
    if (!inFrame)
        return false;
    if (!isActive())
        return true;
    const double edge = AppPolicy::Presentation::fullScreenVirtualOutsideEdgeWidth();
    const double topBand = AppPolicy::Presentation::fullScreenMenuBarTriggerZoneHeight();
    const double stripBand = AppPolicy::Controls::stripHeight();
    const bool inEdgeColumn = point.x() <= frame.left() + edge || point.x() >= frame.right() - edge;
    const bool betweenBands = frame.top() + topBand < point.y() && point.y() < frame.bottom() - stripBand;
    // With an edge of 10, a top band of 30 and a strip of 100 on a 1920 by 1080 screen at the
    // origin, (5, 500) is outside, while (5, 20) and (5, 1000) are inside because they lie in the
    // bands.
    return !(inEdgeColumn && betweenBands);
}

void PlayerPresentationMode::bringForward()
{
    PlayerWindow& window = player_.playerWindow();
    window.show();
    window.raise();
    window.activateWindow();
    player_.rootView().setFocus();
}

void PlayerPresentationMode::showFileName(const PlaybackState& state)
{
    // Only the last part of the path is shown; a state without a URL clears the default text.
    player_.statusDisplayView().setDefaultText(
        state.url ? std::optional(QString::fromStdString(state.url->filename().string())) : std::nullopt);
}

} // namespace orvan
