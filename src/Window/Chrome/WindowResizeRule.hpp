#pragma once

#include <QPointF>
#include <QRect>
#include <QSizeF>

#include <limits>
#include <optional>

namespace orvan {

// What the window's owner allows a resize by the edges to make of it.
struct WindowResizeRule {
    // Width over height to keep; none, or a value that is not finite and
    // above 0, leaves the shape free.
    std::optional<double> aspect {};
    // A height that stays whatever is dragged (a sound file's window); the
    // width stays free.
    std::optional<double> fixedHeight {};
    QSizeF minimum { 0, 0 };
    QSizeF maximum { std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity() };
    bool enabled = true;

    bool operator==(const WindowResizeRule&) const = default;
};

// The edge or corner being dragged.
enum class ResizeEdge { left,
    right,
    top,
    bottom,
    topLeft,
    topRight,
    bottomLeft,
    bottomRight };

namespace WindowResizeRules {

// The frame after dragging the edge of the start frame by the pointer's
// travel. The opposite side (or corner) stays put. With an aspect, a side
// leads with its own dimension (left and right with the width, top and
// bottom with the height) and a corner with the dimension that changed more
// for its size; the other follows. Sizes are held to the minimum and then
// the maximum (the maximum wins where they cross) and rounded half away
// from zero. A disabled rule keeps the start frame.
QRect resized(const WindowResizeRule& rule, const QRect& start, ResizeEdge edge, const QPointF& travel);

} // namespace WindowResizeRules

} // namespace orvan
