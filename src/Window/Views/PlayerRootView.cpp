/*
 * Sorts the left-button input that reaches the window's background into clicks, double clicks and
 * window drags, and passes these and other events to optional callbacks. A press stores a
 * candidate; moving far enough discards it and tries to start a drag, and otherwise the release
 * reports it. As the candidate is gone once a drag is tried, one press never counts as both drag
 * and click.
 */
#include "Window/Views/PlayerRootView.hpp"

#include "Platform/Input/DragSessionTracker.hpp"
#include "Window/Chrome/WindowMover.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

namespace orvan {

namespace {

// The deepest widget at the point that takes the mouse or claims the point,
// below (and including) the given one; none when the point goes through.
const QWidget* claimantAt(const QWidget& parent, const QPoint& local)
{
    const auto& children = parent.children();
    // Later children are stacked above earlier ones, so walking backwards meets the topmost first.
    for (auto each = children.crbegin(); each != children.crend(); ++each) {
        const auto* child = qobject_cast<const QWidget*>(*each);
        if (!child || child->isWindow() || !child->isVisible() || !child->geometry().contains(local))
            continue;
        const QPoint inner = child->mapFromParent(local);
        // Asked before the child's own attributes, since a child that lets the mouse through may
        // hold one that does not.
        if (const QWidget* deeper = claimantAt(*child, inner))
            return deeper;
        if (!child->testAttribute(Qt::WA_TransparentForMouseEvents))
            return child;
        if (const auto* claiming = dynamic_cast<const PointClaiming*>(child); claiming && claiming->claimsPoint(inner))
            return child;
    }
    return nullptr;
}

} // namespace

PlayerRootView::PlayerRootView(QWidget* parent)
    : QWidget(parent)
{
    // Filled black on every repaint: the overlays above it are translucent
    // and are drawn over what it paints, so it must not keep old pixels.
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    // Without tracking, moves with no button held would not arrive, and onMouseMovement reports
    // just those.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    becomeDropTarget();
}

PlayerRootView::~PlayerRootView() = default;

bool PlayerRootView::hasVideoDoubleClickCandidate() const
{
    return candidate_ && candidate_->clickCount > 1;
}

void PlayerRootView::report(const std::function<void()>& callback)
{
    if (callback)
        callback();
}

void PlayerRootView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    report(onLayout);
}

const QWidget* PlayerRootView::claimingChild(const QPoint& local) const
{
    return claimantAt(*this, local);
}

void PlayerRootView::press(QMouseEvent* event, int clickCount)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    dragging_ = false;
    // Whether the point is free is settled at the press. A press on a claimed point can still drag
    // the window, but its release is not reported as a click.
    candidate_ = Candidate { event->globalPosition(), clickCount, claimingChild(event->position().toPoint()) == nullptr };
    event->accept();
}

void PlayerRootView::mousePressEvent(QMouseEvent* event)
{
    press(event, 1);
}

void PlayerRootView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends press, release, double click, release, so a double click first reports a single
    // click at the first release.
    press(event, 2);
}

void PlayerRootView::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_) {
        if (mover_)
            mover_->follow(event->globalPosition());
        return;
    }
    if (!candidate_) {
        // After a failed drag start the button is still down, and such moves are not reported.
        if (event->buttons() == Qt::NoButton)
            report(onMouseMovement);
        return;
    }
    // The distance is the sum of both axes: with a threshold of 10, a move of 6 and 3 waits, and 6
    // and 4 goes on.
    if ((event->globalPosition() - candidate_->pressGlobal).manhattanLength() < QApplication::startDragDistance())
        return;
    const Candidate taken = *candidate_;
    // Cleared before the callbacks run and before the mover answers, so if no drag starts, the
    // later release does nothing.
    candidate_.reset();
    if (taken.clickCount >= 2)
        report(onVideoDoubleClickAbandoned);
    if (mover_ && mover_->start(taken.pressGlobal, event->globalPosition()))
        dragging_ = true;
}

void PlayerRootView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (dragging_) {
        dragging_ = false;
        if (mover_)
            mover_->end();
        return;
    }
    if (!candidate_)
        return;
    const Candidate taken = *candidate_;
    candidate_.reset();
    if (!taken.recognisable)
        return;
    if (taken.clickCount > 1) {
        report(onVideoDoubleClick);
        report(onToggleFullScreen);
    } else {
        report(onVideoClickPlayback);
    }
}

void PlayerRootView::wheelEvent(QWheelEvent* event)
{
    // The callback answers whether it used the scroll; if not, the event goes on to the parent.
    if (onScroll && onScroll(*event)) {
        event->accept();
        return;
    }
    event->ignore();
}

void PlayerRootView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    report(onPointerEntered);
}

void PlayerRootView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    report(onPointerExited);
}

void PlayerRootView::contextMenuEvent(QContextMenuEvent* event)
{
    std::unique_ptr<QMenu> menu = makeContextMenu ? makeContextMenu() : nullptr;
    if (!menu)
        return;
    // popup returns at once, so the menu must outlive this function: it deletes itself on closing,
    // and the unique_ptr gives it up below.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    menu.release();
}

} // namespace orvan
