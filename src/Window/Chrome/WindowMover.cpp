/*
 * Offers the move to the window system first and otherwise places the window itself, with
 * following_ set until end.
 */
#include "Window/Chrome/WindowMover.hpp"

#include <QWidget>
#include <QWindow>

#include <cmath>

namespace orvan {

WindowMover::WindowMover(QWidget& window)
    : window_(&window)
{
}

void WindowMover::setEnabled(bool enabled)
{
    enabled_ = enabled;
    if (!enabled)
        end();
}

bool WindowMover::start(const QPointF& pressGlobal, const QPointF& currentGlobal)
{
    end();
    if (!enabled_ || !window_)
        return false;
    // following_ stays false here, so later calls to follow do not compete with the system's move.
    if (QWindow* handle = window_->windowHandle(); handle && handle->startSystemMove())
        return true;
    following_ = true;
    pressGlobal_ = pressGlobal;
    originAtPress_ = window_->pos();
    follow(currentGlobal);
    return true;
}

void WindowMover::follow(const QPointF& global)
{
    if (!following_ || !window_)
        return;
    // Measured from the press, so rounding does not add up. A window at (50, 60) pressed at (100,
    // 100) goes to (80, 50) when the pointer reaches (130, 90).
    const QPointF travel = global - pressGlobal_;
    if (!std::isfinite(travel.x()) || !std::isfinite(travel.y()))
        return;
    window_->move(originAtPress_ + travel.toPoint());
}

void WindowMover::end()
{
    following_ = false;
}

} // namespace orvan
