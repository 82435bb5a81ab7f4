#pragma once

#include <QPoint>
#include <QPointF>
#include <QPointer>

class QWidget;

namespace orvan {

// Moves the player window when the video or the title strip is dragged. The
// window system does the move where it can; without a window manager (as
// under Xvfb) the window follows the pointer itself, by exactly the
// pointer's travel since the press.
class WindowMover final {
public:
    explicit WindowMover(QWidget& window);

    // A disabled mover (a borderless window) moves nothing.
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }

    // The press at pressGlobal has turned into a drag now at currentGlobal.
    // True when the window moves with it.
    bool start(const QPointF& pressGlobal, const QPointF& currentGlobal);
    // The pointer moved during a drag that the window follows.
    void follow(const QPointF& global);
    void end();

    bool isFollowing() const { return following_; }

private:
    QPointer<QWidget> window_;
    bool enabled_ = true;
    bool following_ = false;
    QPointF pressGlobal_;
    QPoint originAtPress_;
};

} // namespace orvan
