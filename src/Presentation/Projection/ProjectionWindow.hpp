#pragma once

#include "Platform/Display/Link/DisplayLink.hpp"
#include "Rendering/Frames/ProjectionTargetScreen.hpp"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

namespace orvan {

class ProjectionContentView;
class Scheduler;
class VolumeIndicatorView;

// The borderless black window that covers a whole display with the
// projected video. It stays on top, never takes the keyboard (the player
// keeps it) and swallows clicks, drags and scrolling, so that they neither
// reach the video nor fall through to windows below; pointer moves pass.
// The projection video view takes its colour from the window's target
// screen. Main thread only.
class ProjectionWindow final : public QWidget, public ProjectionTargetScreen {
public:
    ProjectionWindow(QWidget& videoView, VolumeIndicatorView& volumeIndicatorView, Scheduler& scheduler);
    ~ProjectionWindow() override;

    ProjectionContentView& projectionContentView() const { return *content_; }
    // The display the window covers; none before the first projection and
    // after a stop. A window with a target is a running projection.
    std::optional<std::uint32_t> targetDisplayID() const { return targetDisplayID_; }

    // Covers the display and shows the window without activating it;
    // again for the same or another display moves it there.
    void project(const DisplayDescription& screen);
    // No target, hidden; the window stays for reuse.
    void stopProjecting();

    // The screen of the target display; none without a target or once the
    // display is gone.
    std::optional<DisplayDescription> projectionTargetScreen() const override;
    // The name of the colour profile the projected video is drawn for.
    std::optional<std::string> displayColorProfileName() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void filterInputOf(QObject& object);

    ScreenDisplayLink frameClock_ { *this };
    ProjectionContentView* content_;
    std::optional<std::uint32_t> targetDisplayID_;
    // The window that had the keyboard when the projection was shown.
    QPointer<QWidget> keyWindow_;
};

} // namespace orvan
