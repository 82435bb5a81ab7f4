#pragma once

#include "Platform/Display/Displays.hpp"
#include "Platform/Threads/Scheduler.hpp"
#include "Presentation/ProjectionCoordinating.hpp"

#include <functional>
#include <memory>

namespace orvan {

class PersistenceStore;
class PlayerWindowController;
class ProjectionWindow;
class VolumeIndicatorView;

// Projects the player's video onto another display: which displays may be
// used (one per desktop, never the player window's desktop or a mirror of
// it), which one a projection starts on (the remembered one while it is
// eligible), how the command walks through them while the last choice is
// fresh, which display is remembered (one kept for the whole choosing
// time), and when a projection ends because the player window reached its
// desktop or its display went away. It owns the one projection window and
// switches projection rendering in every live playback. Screens come from
// Displays. Main thread only.
class ProjectionCoordinator final : public ProjectionCoordinating {
public:
    // The menus are told whenever what they show of the projection changes
    // without a playback state.
    ProjectionCoordinator(PersistenceStore& persistence, VolumeIndicatorView& volumeIndicatorView, Scheduler& scheduler,
        std::function<void()> onMenusNeedUpdate);
    ~ProjectionCoordinator() override;
    // As the window makes it: with its store, its timers and its menus.
    static std::unique_ptr<ProjectionCoordinating> make(PlayerWindowController& player,
        VolumeIndicatorView& volumeIndicatorView);
    ProjectionCoordinator(const ProjectionCoordinator&) = delete;
    ProjectionCoordinator& operator=(const ProjectionCoordinator&) = delete;

    bool hasWindow() const override { return window_ != nullptr; }
    std::optional<std::uint32_t> targetDisplayID() const override;
    PrivacyShutterView* privacyShutterView() const override;
    void layoutContent() override;

    std::string menuTitle(QWidget* mainWindow, const PlaybackControlling& playback) const override;
    bool canToggle(QWidget* mainWindow, const PlaybackControlling& playback) const override;
    void toggle(QWidget* mainWindow, const PlaybackControlling& playback,
        const std::vector<std::shared_ptr<PlaybackControlling>>& playbacks, bool privacyShutterActive) override;
    std::optional<std::string> activeDisplayColorProfileName() const override;
    void stop(const std::vector<std::shared_ptr<PlaybackControlling>>& playbacks) override;
    void screenParametersChanged(QWidget* mainWindow,
        const std::vector<std::shared_ptr<PlaybackControlling>>& playbacks) override;
    void mainWindowMoved(const QScreen* screen,
        const std::vector<std::shared_ptr<PlaybackControlling>>& playbacks) override;

    // The projection window; kept after a stop for reuse.
    ProjectionWindow* window() const { return window_.get(); }
    // A display was just chosen and is not yet remembered: the command
    // moves on instead of stopping.
    bool isChoosing() const { return selectionTimer_.isActive(); }

    // The eligible displays for a player window, in the screens' order.
    std::vector<DisplayDescription> eligibleScreens(QWidget* mainWindow) const;
    // The name a display goes by in the menus: its maker and model when
    // its screen reports them, else its connector's name.
    static std::string displayName(const DisplayDescription& display);

private:
    bool isProjecting() const;
    std::optional<DisplayDescription> preferredScreen(QWidget* mainWindow) const;
    bool canStart(QWidget* mainWindow, const PlaybackControlling& playback) const;
    void cycle(QWidget* mainWindow, const PlaybackControlling& playback,
        const std::vector<std::shared_ptr<PlaybackControlling>>& playbacks, bool privacyShutterActive);
    void project(const DisplayDescription& screen, const PlaybackControlling& playback,
        const std::vector<std::shared_ptr<PlaybackControlling>>& playbacks, bool privacyShutterActive);
    void scheduleSelectionCommit();
    void selectionCommitted();
    // Whether the main window's screen shows the projection's desktop.
    bool sharesDesktopWithTarget(std::optional<std::uint32_t> mainDisplayID) const;
    void updateMenus() const;

    PersistenceStore& persistence_;
    VolumeIndicatorView& volumeIndicatorView_;
    Scheduler& scheduler_;
    std::function<void()> onMenusNeedUpdate_;
    std::unique_ptr<ProjectionWindow> window_;
    Timer selectionTimer_;
};

} // namespace orvan
