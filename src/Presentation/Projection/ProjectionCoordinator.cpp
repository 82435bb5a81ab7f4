/*
 * Chooses the display the player's video is projected on and runs the one window that shows it.
 * toggle starts a projection; while the selection timer is pending a further toggle moves on to
 * the next display, and afterwards it stops. project does the showing and starts that timer, whose
 * firing stores the display's id. Whether a projection runs is read from the window's target
 * display, not from a flag, because the window stays allocated after a stop. Changes of screen or
 * of the player window's place either cover the display again or stop.
 */
#include "Presentation/Projection/ProjectionCoordinator.hpp"

#include "Media/Persistence/PersistenceStore.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Policy/AppPolicy.hpp"
#include "Presentation/Projection/ProjectionContentView.hpp"
#include "Presentation/Projection/ProjectionWindow.hpp"
#include "Presentation/ProjectionDisplayPolicy.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Views/HUD/VolumeIndicatorView.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>
#include <set>

namespace orvan {

namespace {

std::vector<ProjectionDisplay> asProjectionDisplays(const std::vector<DisplayDescription>& screens)
{
    std::vector<ProjectionDisplay> displays;
    for (const auto& screen : screens)
        displays.push_back({ screen.id, screen.name });
    return displays;
}

// Turns the policy's pick back into a full description. No pick and a pick that is not in the list
// both give nothing.
std::optional<DisplayDescription> withID(const std::vector<DisplayDescription>& screens,
    const std::optional<ProjectionDisplay>& display)
{
    if (!display)
        return std::nullopt;
    for (const auto& screen : screens) {
        if (screen.id == display->id)
            return screen;
    }
    return std::nullopt;
}

// The player window's screen, else the primary one.
const QScreen* mainScreen(QWidget* mainWindow)
{
    if (mainWindow) {
        if (const QScreen* screen = mainWindow->screen())
            return screen;
    }
    return QGuiApplication::primaryScreen();
}

} // namespace

ProjectionCoordinator::ProjectionCoordinator(PersistenceStore& persistence, VolumeIndicatorView& volumeIndicatorView,
    Scheduler& scheduler, std::function<void()> onMenusNeedUpdate)
    : persistence_(persistence)
    , volumeIndicatorView_(volumeIndicatorView)
    , scheduler_(scheduler)
    , onMenusNeedUpdate_(std::move(onMenusNeedUpdate))
{
}

ProjectionCoordinator::~ProjectionCoordinator() = default;

std::unique_ptr<ProjectionCoordinating> ProjectionCoordinator::make(PlayerWindowController& player,
    VolumeIndicatorView& volumeIndicatorView)
{
    // The menu callback keeps a reference to the player, so the player has to outlive the
    // coordinator made here.
    return std::make_unique<ProjectionCoordinator>(player.persistence(), volumeIndicatorView, player.scheduler(),
        [&player] { player.revalidateMenus(); });
}

// MARK: - State

std::optional<std::uint32_t> ProjectionCoordinator::targetDisplayID() const
{
    return window_ ? window_->targetDisplayID() : std::nullopt;
}

bool ProjectionCoordinator::isProjecting() const { return targetDisplayID().has_value(); }

PrivacyShutterView* ProjectionCoordinator::privacyShutterView() const
{
    // Null until the first projection. The shutter goes away with its window, which project
    // replaces when the video view changes, so the pointer should be fetched anew and not kept.
    return window_ ? &window_->projectionContentView().privacyShutterView() : nullptr;
}

void ProjectionCoordinator::layoutContent()
{
    if (window_)
        window_->projectionContentView().layoutNow();
}

std::optional<std::string> ProjectionCoordinator::activeDisplayColorProfileName() const
{
    return window_ ? window_->displayColorProfileName() : std::nullopt;
}

std::string ProjectionCoordinator::displayName(const DisplayDescription& display)
{
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->name().toStdString() != display.name)
            continue;
        const QString maker = screen->manufacturer().trimmed();
        const QString model = screen->model().trimmed();
        // The outer trim drops the joining space when one part is missing: an empty maker and the
        // model "X27" give "X27", and two empty parts give an empty name.
        const QString named = (maker + QLatin1Char(' ') + model).trimmed();
        if (!named.isEmpty())
            return named.toStdString();
        // The matching screen was found but names neither maker nor model, so looking further is
        // pointless and the connector's name is used.
        break;
    }
    return display.name;
}

// MARK: - Choosing a display

// One display per desktop, in the screens' order: the player window's
// desktop is taken first, so neither it nor a mirror of it is offered, and
// of a mirror set only its first screen is.
std::vector<DisplayDescription> ProjectionCoordinator::eligibleScreens(QWidget* mainWindow) const
{
    const Displays& displays = Displays::shared();
    const auto mainID = directDisplayID(mainScreen(mainWindow), displays);
    // Without the main display's id its desktop cannot be ruled out, so nothing is offered.
    if (!mainID)
        return {};
    std::set<std::uint32_t> desktops { sharedDesktopDisplayID(*mainID, displays) };
    std::vector<DisplayDescription> eligible;
    for (const auto& screen : displays.list()) {
        // insert reports whether the desktop was new. With the player on display 1 and display 3
        // mirroring 2 on desktop 2, the set starts as {1}: 1 is refused, 2 is added and offered,
        // and 3 maps to 2 and is refused.
        if (desktops.insert(sharedDesktopDisplayID(screen.id, displays)).second)
            eligible.push_back(screen);
    }
    return eligible;
}

std::optional<DisplayDescription> ProjectionCoordinator::preferredScreen(QWidget* mainWindow) const
{
    const auto eligible = eligibleScreens(mainWindow);
    return withID(eligible,
        ProjectionDisplayPolicy::preferredDisplay(asProjectionDisplays(eligible), persistence_.projectionDisplayID()));
}

// Needs a picture, a view to show it in and at least one desktop besides the player's.
bool ProjectionCoordinator::canStart(QWidget* mainWindow, const PlaybackControlling& playback) const
{
    return playback.state().hasVideo() && playback.projectionVideoView() && !eligibleScreens(mainWindow).empty();
}

bool ProjectionCoordinator::canToggle(QWidget* mainWindow, const PlaybackControlling& playback) const
{
    // Stopping needs no eligible display.
    if (isProjecting())
        return playback.state().hasVideo() && playback.projectionVideoView();
    return canStart(mainWindow, playback);
}

std::string ProjectionCoordinator::menuTitle(QWidget* mainWindow, const PlaybackControlling& playback) const
{
    if (const auto target = targetDisplayID()) {
        // A target that Displays does not list has no name to show, so the title falls through to
        // the texts for starting.
        if (const auto screen = Displays::shared().display(*target))
            return "Stop Projecting to " + displayName(*screen);
    }
    if (canStart(mainWindow, playback)) {
        if (const auto preferred = preferredScreen(mainWindow))
            return "Project to " + displayName(*preferred);
    }
    return "Project to Secondary Display";
}

// MARK: - The command

void ProjectionCoordinator::toggle(QWidget* mainWindow, const PlaybackControlling& playback,
    const std::vector<std::shared_ptr<PlaybackControlling>>& playbacks, bool privacyShutterActive)
{
    if (!canToggle(mainWindow, playback))
        return;
    if (isProjecting()) {
        // With displays 2 and 3 eligible and 2 preferred, quick toggles project to 2, then to 3,
        // then stop. Once the timer has fired on 2, the next toggle stops at once.
        if (isChoosing())
            cycle(mainWindow, playback, playbacks, privacyShutterActive);
        else
            stop(playbacks);
        return;
    }
    if (const auto preferred = preferredScreen(mainWindow))
        project(*preferred, playback, playbacks, privacyShutterActive);
}

void ProjectionCoordinator::cycle(QWidget* mainWindow, const PlaybackControlling& playback,
    const std::vector<std::shared_ptr<PlaybackControlling>>& playbacks, bool privacyShutterActive)
{
    const auto target = targetDisplayID();
    if (!target)
        return;
    const auto eligible = eligibleScreens(mainWindow);
    const auto next = withID(eligible, ProjectionDisplayPolicy::nextDisplay(asProjectionDisplays(eligible), *target));
    if (!next) {
        // Past the last display, or none left.
        stop(playbacks);
        return;
    }
    project(*next, playback, playbacks, privacyShutterActive);
}

void ProjectionCoordinator::project(const DisplayDescription& screen, const PlaybackControlling& playback,
    const std::vector<std::shared_ptr<PlaybackControlling>>& playbacks, bool privacyShutterActive)
{
    QWidget* videoView = playback.projectionVideoView();
    // An id of 0 counts as no display.
    if (screen.id == 0 || !videoView)
        return;
    // The window is built around one video view, so a different view needs a new window; the same
    // view reuses the old one, even after a stop.
    if (!window_ || window_->projectionContentView().videoView() != videoView) {
        if (window_)
            window_->hide();
        // Released before the next one is made. A plain assignment would build the new window
        // while the old one still exists, with both laying claim to the shared volume indicator.
        window_.reset();
        window_ = std::make_unique<ProjectionWindow>(*videoView, volumeIndicatorView_, scheduler_);
    }
    // A projection started while the player is shuttered starts shuttered.
    window_->projectionContentView().setPrivacyShutterActive(privacyShutterActive, false);
    window_->project(screen);
    // Rendering is switched in each playback passed in, not just in the one whose view is shown;
    // null entries are skipped.
    for (const auto& each : playbacks) {
        if (each)
            each->setProjectionRenderingEnabled(true);
    }
    scheduleSelectionCommit();
}

// A display is remembered only once the projection has stayed on it for
// the whole choosing time.
void ProjectionCoordinator::scheduleSelectionCommit()
{
    const double timeout = AppPolicy::Presentation::projectionCycleTimeout();
    // An infinite, NaN, zero or negative timeout becomes a delay of 0, while 3 stays 3.
    const double delay = std::isfinite(timeout) && timeout > 0 ? timeout : 0;
    // The timer is this coordinator's member: it never fires after it.
    selectionTimer_ = scheduler_.after(delay, [this] { selectionCommitted(); });
}

void ProjectionCoordinator::selectionCommitted()
{
    // The target is read when the timer fires, so the display stored is the one in use then, and
    // without a target nothing is stored.
    if (const auto target = targetDisplayID())
        persistence_.setProjectionDisplayID(*target);
    updateMenus();
}

// MARK: - Stopping

void ProjectionCoordinator::stop(const std::vector<std::shared_ptr<PlaybackControlling>>& playbacks)
{
    // Cancelling ends the choosing time, so a display left early is not remembered and the next
    // toggle starts afresh instead of cycling.
    selectionTimer_.cancel();
    if (window_)
        window_->stopProjecting();
    // The indicator is shared and outlives the projection. A fade cut short could leave it half
    // transparent, so it is hidden and its opacity put back to 1 for its next use.
    volumeIndicatorView_.removeAnimations();
    volumeIndicatorView_.hide();
    volumeIndicatorView_.opacity().setValue(1);
    for (const auto& each : playbacks) {
        if (each)
            each->setProjectionRenderingEnabled(false);
    }
    updateMenus();
}

bool ProjectionCoordinator::sharesDesktopWithTarget(std::optional<std::uint32_t> mainDisplayID) const
{
    // Both ids are mapped to their desktops before the policy compares them, so a player window on
    // a mirror of the target is judged by the desktop they share. An unknown id on either side
    // gives false and stops nothing.
    const auto target = targetDisplayID();
    if (!target || !mainDisplayID)
        return false;
    const Displays& displays = Displays::shared();
    return ProjectionDisplayPolicy::shouldStopProjection(sharedDesktopDisplayID(*target, displays),
        sharedDesktopDisplayID(*mainDisplayID, displays));
}

void ProjectionCoordinator::mainWindowMoved(const QScreen* screen,
    const std::vector<std::shared_ptr<PlaybackControlling>>& playbacks)
{
    if (!isProjecting() || !screen)
        return;
    if (sharesDesktopWithTarget(directDisplayID(screen, Displays::shared())))
        stop(playbacks);
}

void ProjectionCoordinator::screenParametersChanged(QWidget* mainWindow,
    const std::vector<std::shared_ptr<PlaybackControlling>>& playbacks)
{
    // Checked before the display is covered again: a change of mirroring can bring the player
    // window onto the target's desktop while the target is still listed, and covering it would
    // then hide the player.
    if (isProjecting() && mainWindow) {
        if (sharesDesktopWithTarget(directDisplayID(mainWindow->screen(), Displays::shared()))) {
            stop(playbacks);
            return;
        }
    }
    // A target exists only with a window, which is why window_ is used below without a check of
    // its own.
    const auto target = targetDisplayID();
    if (!target)
        return;
    // Covering the display again keeps the choosing time and the rendering.
    if (const auto screen = Displays::shared().display(*target))
        window_->project(*screen);
    else
        stop(playbacks);
}

void ProjectionCoordinator::updateMenus() const
{
    // Calling an empty std::function throws, so a coordinator made without a callback skips the
    // update.
    if (onMenusNeedUpdate_)
        onMenusNeedUpdate_();
}

} // namespace orvan
