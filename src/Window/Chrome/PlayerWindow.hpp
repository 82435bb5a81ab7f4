#pragma once

#include "Platform/Display/Link/DisplayLink.hpp"
#include "Window/Chrome/TitleStrip.hpp"
#include "Window/Chrome/WindowMover.hpp"
#include "Window/Chrome/WindowResizeHandles.hpp"
#include "Window/Views/PlayerRootView.hpp"

#include <QWidget>

#include <functional>
#include <memory>

namespace orvan {

// The player window: frameless and black, filled by the root view, with a
// title strip of its own over the top of the video and resize handles
// along its edges. Dragging the video or the strip moves it. It stays a
// normal window that takes focus, and gives it to the root view; borderless
// (the player's full screen) it has neither strip nor handles and cannot be
// dragged. Its frame clock paces the views' animations.
//
// The window of the player until its window controller exists; the
// stand-in player extends it (hence not final).
class PlayerWindow : public QWidget {
public:
    explicit PlayerWindow(QWidget* parent = nullptr);
    ~PlayerWindow() override;

    PlayerRootView& rootView() const { return *rootView_; }
    TitleStrip& titleStrip() const { return *titleStrip_; }
    WindowResizeHandles& resizeHandles() { return resizeHandles_; }
    WindowMover& mover() { return mover_; }
    DisplayLink& frameClock() { return frameClock_; }

    void setBorderless(bool borderless);
    bool isBorderless() const { return borderless_; }
    // What the resize handles may make of the window.
    void setResizeRule(const WindowResizeRule& rule) { resizeHandles_.setRule(rule); }
    // The zoom button and a double click on the strip.
    void setZoomEnabled(bool enabled) { titleStrip_->setZoomEnabled(enabled); }
    // The height of the title strip while there is one; 0 borderless.
    int titleBarHeight() const;

    std::function<void()> onLiveResizeBegan;
    std::function<void()> onLiveResizeEnded;
    std::function<void()> onZoomRequested;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void layoutChrome();

    WindowMover mover_ { *this };
    ScreenDisplayLink frameClock_ { *this };
    PlayerRootView* rootView_;
    TitleStrip* titleStrip_;
    WindowResizeHandles resizeHandles_;
    bool borderless_ = false;
};

} // namespace orvan
