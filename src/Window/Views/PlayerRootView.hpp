#pragma once

#include <QPointF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace orvan {

class WindowMover;

// A view that lets the mouse through but still owns some of its points (a
// line of text, a gauge): a press there is no click on the video.
class PointClaiming {
public:
    virtual ~PointClaiming() = default;
    virtual bool claimsPoint(const QPoint& local) const = 0;
};

// The root view of the player window: black where nothing covers it, and
// the one place where mouse input on the video is recognised. The video and
// the overlays above it let the mouse through; a child that takes the mouse
// (or claims the point) keeps its presses from being clicks on the video.
// Everything it recognises is reported through the callbacks below, which
// its owner installs; an unset callback drops the input.
//
// Clicks: a left press on a point no child claims is a click candidate; a
// release within the drag distance is a click (a double click when the
// press was the second of a double click). Moving further turns the press
// into a window drag, unless the window is borderless.
class PlayerRootView final : public QWidget {
public:
    explicit PlayerRootView(QWidget* parent = nullptr);
    ~PlayerRootView() override;

    std::function<void()> onLayout;
    std::function<void()> onVideoClickPlayback;
    std::function<void()> onVideoDoubleClick;
    std::function<void()> onVideoDoubleClickAbandoned;
    std::function<void()> onToggleFullScreen;
    std::function<void()> onMouseMovement;
    // True when the scroll was used; otherwise it goes on to the parent.
    std::function<bool(QWheelEvent& event)> onScroll;
    std::function<void()> onPointerEntered;
    std::function<void()> onPointerExited;
    // The menu for a right click; none shows nothing.
    std::function<std::unique_ptr<QMenu>()> makeContextMenu;

    // The window's mover; none (or a disabled one) moves nothing.
    void setWindowMover(WindowMover* mover) { mover_ = mover; }
    // A press is held and it was the second of a double click.
    bool hasVideoDoubleClickCandidate() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Candidate {
        QPointF pressGlobal;
        int clickCount = 1;
        // Only a press on a point of the video itself can become a click;
        // one passed up from a child only moves the window.
        bool recognisable = false;
    };

    void press(QMouseEvent* event, int clickCount);
    // The child that owns the point, or none when it is the video's.
    const QWidget* claimingChild(const QPoint& local) const;
    static void report(const std::function<void()>& callback);

    std::optional<Candidate> candidate_;
    bool dragging_ = false;
    WindowMover* mover_ = nullptr;
};

} // namespace orvan
