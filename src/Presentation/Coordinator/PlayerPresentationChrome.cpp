// The title strip with its backdrop, the cursor, the zoom button, the
// window's title and the subtitles' lift: what the coordinator sets on the
// window itself rather than on the strip.
#include "Media/Opening/MediaReplacementCoordinating.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Policy/AppPolicy.hpp"
#include "Presentation/Coordinator/PlayerPresentationCoordinator.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Geometry/PlayerGeometryCoordinating.hpp"
#include "Window/Views/ChromeBackgroundViews.hpp"
#include "Window/Views/Controls/ControlsView.hpp"

#include <QGraphicsOpacityEffect>
#include <QTimer>

namespace orvan {

// MARK: - Chrome

void PlayerPresentationCoordinator::configureTitlebarBackground(QWidget& rootView)
{
    if (!titlebarBackgroundView_)
        titlebarBackgroundView_ = new TitlebarBackgroundView(&rootView);
    else
        titlebarBackgroundView_->setParent(&rootView);
    titlebarBackgroundView_->hide();
    titlebarBackgroundView_->raise();
}

QWidget* PlayerPresentationCoordinator::titlebarBackgroundView() const { return titlebarBackgroundView_; }

// The band of the title strip at the top of the root view; shown only while
// the title strip is, and when the policy asks for it.
void PlayerPresentationCoordinator::layoutTitlebarBackground()
{
    if (!titlebarBackgroundView_)
        return;
    const PlayerWindow& window = player_.playerWindow();
    titlebarBackgroundView_->setGeometry(0, 0, player_.rootView().width(), window.titleBarHeight());
    const bool hidden = isPresentationMode() || !AppPolicy::Controls::showsTitlebarBackground()
        || (isVideoMedia() && !areControlsVisible_);
    titlebarBackgroundView_->setVisible(!hidden);
}

void PlayerPresentationCoordinator::setWindowChromeVisible(bool visible, bool animated)
{
    const std::int64_t token = ++windowChromeVisibilityGeneration_;
    windowChromeShouldBeVisible_ = visible;
    PlayerWindow& window = player_.playerWindow();
    TitleStrip& titleStrip = window.titleStrip();
    // Borderless, the window has no title strip to show.
    if (isPresentationMode() || window.isBorderless()) {
        if (titlebarBackgroundView_)
            titlebarBackgroundView_->hide();
        return;
    }
    if (!titleStripOpacity_) {
        titleStripOpacity_ = new QGraphicsOpacityEffect(&titleStrip);
        titleStrip.setGraphicsEffect(titleStripOpacity_);
    }
    chromeOpacity_.removeAnimations();
    chromeFrames_.cancel();
    const bool showsBackdrop = AppPolicy::Controls::showsTitlebarBackground();
    if (visible) {
        titleStrip.show();
        chromeOpacity_.setValue(1);
        if (titlebarBackgroundView_)
            titlebarBackgroundView_->setVisible(showsBackdrop);
        applyChromeOpacity();
        return;
    }
    if (!animated) {
        chromeOpacity_.setValue(0);
        applyChromeOpacity();
        titleStrip.hide();
        if (titlebarBackgroundView_)
            titlebarBackgroundView_->hide();
        return;
    }
    // Only the latest change's fade may hide the views.
    chromeOpacity_.animate(0, AppPolicy::Controls::disappearanceDuration(), AnimationCurve::easeInEaseOut,
        [this, token, weak = std::weak_ptr<int>(lifetime_), strip = QPointer<TitleStrip>(&titleStrip)] {
            if (weak.expired() || !strip || token != windowChromeVisibilityGeneration_ || windowChromeShouldBeVisible_)
                return;
            chromeFrames_.cancel();
            applyChromeOpacity();
            strip->hide();
            if (titlebarBackgroundView_)
                titlebarBackgroundView_->hide();
        });
    if (chromeOpacity_.isAnimating())
        chromeFrames_ = window.frameClock().subscribe([this](double) {
            applyChromeOpacity();
            if (!chromeOpacity_.isAnimating())
                chromeFrames_.cancel();
        });
    applyChromeOpacity();
}

void PlayerPresentationCoordinator::applyChromeOpacity()
{
    const double opacity = chromeOpacity_.presentationValue();
    if (titleStripOpacity_) {
        titleStripOpacity_->setOpacity(opacity);
        // Fully opaque, the strip paints as it would without the effect.
        titleStripOpacity_->setEnabled(opacity < 1);
    }
    if (titlebarBackgroundView_)
        titlebarBackgroundView_->setOpacity(opacity);
}

void PlayerPresentationCoordinator::updateFullScreenButtonAvailability()
{
    player_.playerWindow().setZoomEnabled(isVideoMedia());
}

// The title strip draws the window's title white with the heads-up shadow
// itself; it only has to take the current title again.
void PlayerPresentationCoordinator::applyPureWhiteWindowTitle() { player_.playerWindow().titleStrip().update(); }

void PlayerPresentationCoordinator::applyPureWhiteWindowTitleAfterChromeUpdates()
{
    QTimer::singleShot(0, &player_.playerWindow(), [this, weak = std::weak_ptr<int>(lifetime_)] {
        if (!weak.expired())
            applyPureWhiteWindowTitle();
    });
}

// MARK: - Cursor

void PlayerPresentationCoordinator::showCursor()
{
    if (!cursorHidden_)
        return;
    cursorHidden_ = false;
    player_.playerWindow().unsetCursor();
}

void PlayerPresentationCoordinator::hideCursorNow()
{
    if (cursorHidden_)
        return;
    cursorHidden_ = true;
    player_.playerWindow().setCursor(Qt::BlankCursor);
}

// Only the presentation hides the cursor, and only while the controls are
// hidden and the window has the focus; the pointer's place does not matter.
void PlayerPresentationCoordinator::updateCursorPolicy()
{
    cursorTimer_.cancel();
    showCursor();
    if (!isPresentationMode() || areControlsVisible_ || !isAppActiveAndWindowKey())
        return;
    cursorTimer_ = scheduler_.after(AppPolicy::Controls::cursorHideDelay(), [this] {
        if (isPresentationMode() && !areControlsVisible_ && isAppActiveAndWindowKey())
            hideCursorNow();
    });
}

// The menu's titles follow the policy.
void PlayerPresentationCoordinator::revalidateMenus() { player_.revalidateMenus(); }

// MARK: - Subtitle lift

void PlayerPresentationCoordinator::updateSubtitleControlAvoidance(double now)
{
    const std::shared_ptr<PlaybackControlling>& playback = player_.playback();
    const PlaybackState& state = playback->state();
    const ControlsView& controls = strip();
    const bool shown = state.hasVideo() && (controls.isVisuallyShown() || controls.isKeyboardSeekIndicatorShown());
    const std::optional<QSizeF> videoSize
        = state.videoSize ? std::optional(QSizeF(state.videoSize->width, state.videoSize->height)) : std::nullopt;
    const auto value = subtitleControlAvoidance_.offset(shown, QSizeF(player_.rootView().size()), videoSize,
        SubtitleControlAvoidance::Recipient(playback), now);
    if (value)
        playback->setSubtitleMarginOffset(*value);
}

void PlayerPresentationCoordinator::settleSubtitleControlAvoidance()
{
    const ControlsView& controls = strip();
    subtitleControlAvoidance_.settle(
        isVideoMedia() && (controls.isVisuallyShown() || controls.isKeyboardSeekIndicatorShown()));
    updateSubtitleControlAvoidance(scheduler_.now());
}

double PlayerPresentationCoordinator::initialSubtitleOffset(const QSizeF& viewport,
    const std::optional<QSizeF>& videoSize) const
{
    if (!incomingVideoControlsShown())
        return 0;
    return SubtitleControlAvoidance::fullOffset(viewport, videoSize, AppPolicy::Controls::stripHeight());
}

bool PlayerPresentationCoordinator::incomingVideoControlsShown() const
{
    if (!isAutomatic())
        return false;
    if (!player_.mediaReplacement().preservesControlsDuringTransition())
        return true;
    return areControlsVisible_;
}

} // namespace orvan
