/*
 * Shows the controls strip and the title backdrop according to whether media is loaded, and lays
 * the backdrop across the top of the root view. configureTitlebarBackground makes the backdrop;
 * until it has run, the other methods leave it out. Playback states drive the strip, while
 * setWindowChromeVisible drives the title strip and can hide the backdrop separately.
 */
#include "Window/Controller/StandIns/StandInPresentationCoordinator.hpp"

#include "Controls/Volume/VolumeCoordinating.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Views/ChromeBackgroundViews.hpp"
#include "Window/Views/Controls/ControlsView.hpp"
#include "Window/Views/HUD/StatusDisplayView.hpp"

namespace orvan {

StandInPresentationCoordinator::StandInPresentationCoordinator(PlayerWindowController& player)
    : player_(player)
{
}

void StandInPresentationCoordinator::configureTitlebarBackground(QWidget& rootView)
{
    // The root view is the Qt parent and deletes the backdrop; the pointer kept here does not own
    // it. raise() puts it above the siblings present at this moment.
    titlebarBackground_ = new TitlebarBackgroundView(&rootView);
    titlebarBackground_->hide();
    titlebarBackground_->raise();
}

void StandInPresentationCoordinator::layoutTitlebarBackground()
{
    if (!titlebarBackground_)
        return;
    const PlayerWindow& window = player_.playerWindow();
    titlebarBackground_->setGeometry(0, 0, player_.rootView().width(), window.titleBarHeight());
}

QWidget* StandInPresentationCoordinator::titlebarBackgroundView() const { return titlebarBackground_; }

void StandInPresentationCoordinator::updateFullScreenButtonAvailability()
{
    player_.playerWindow().setZoomEnabled(player_.playback()->state().hasVideo());
}

bool StandInPresentationCoordinator::pointerIsEffectivelyInsidePlayer(const QPointF& point, const QWidget& window) const
{
    // A top-level widget's geometry is in desktop coordinates, so the point has to be as well.
    return QRectF(window.geometry()).contains(point);
}

void StandInPresentationCoordinator::setWindowChromeVisible(bool visible, bool)
{
    PlayerWindow& window = player_.playerWindow();
    // The borderless case returns before the title strip is touched, whatever visibility was asked
    // for.
    if (window.isBorderless()) {
        if (titlebarBackground_)
            titlebarBackground_->hide();
        return;
    }
    window.titleStrip().setVisible(visible);
    // Asking for visible chrome with nothing loaded shows the title strip without its backdrop.
    if (titlebarBackground_)
        titlebarBackground_->setVisible(visible && player_.playback()->state().hasMedia());
}

bool StandInPresentationCoordinator::areControlsVisible() const { return player_.controlsView().isVisuallyShown(); }

void StandInPresentationCoordinator::controlsPlaybackStateChanged(const PlaybackState& state, bool, bool)
{
    const bool shown = state.hasMedia();
    player_.controlsView().setVisuallyShown(shown);
    if (titlebarBackground_)
        titlebarBackground_->setVisible(shown);
    // The volume display goes away together with the strip.
    if (!shown)
        player_.volumeCoordinator().cancelAndHide();
}

void StandInPresentationCoordinator::showStatus(const std::string& text, const std::optional<std::string>& symbolName)
{
    // A missing symbol stays missing instead of becoming an empty name.
    player_.statusDisplayView().showTemporary(QString::fromStdString(text),
        symbolName ? std::optional<QString>(QString::fromStdString(*symbolName)) : std::nullopt);
}

} // namespace orvan
