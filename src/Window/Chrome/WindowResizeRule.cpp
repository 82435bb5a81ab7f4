/*
 * Turns the pointer's travel on one edge or corner into a new window frame by arithmetic alone,
 * with no state kept between calls. resized() first works out the size the drag asks for, then
 * holds it by one of three cases (a fixed height, an aspect or a free shape), rounds it, and last
 * places it so that the undragged side keeps its position. Travel counts from the start frame, so
 * a caller that drags in steps passes the same start each time with the whole travel so far.
 */
#include "Window/Chrome/WindowResizeRule.hpp"

#include "Shared/NonNumbers.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvan::WindowResizeRules {

namespace {

// A side answers true to one of these four tests, a corner to one horizontal and one vertical,
// which is how a corner moves both dimensions.
bool movesLeft(ResizeEdge edge) { return edge == ResizeEdge::left || edge == ResizeEdge::topLeft || edge == ResizeEdge::bottomLeft; }
bool movesRight(ResizeEdge edge) { return edge == ResizeEdge::right || edge == ResizeEdge::topRight || edge == ResizeEdge::bottomRight; }
bool movesTop(ResizeEdge edge) { return edge == ResizeEdge::top || edge == ResizeEdge::topLeft || edge == ResizeEdge::topRight; }
bool movesBottom(ResizeEdge edge) { return edge == ResizeEdge::bottom || edge == ResizeEdge::bottomLeft || edge == ResizeEdge::bottomRight; }

std::optional<double> usableAspect(const std::optional<double>& aspect)
{
    if (!aspect || !std::isfinite(*aspect) || *aspect <= 0)
        return std::nullopt;
    return aspect;
}

// Pixels from a size: half away from zero, at least 1, and within what an
// int holds.
int pixels(double extent)
{
    // The clamp has to come before the cast: converting a double beyond the range of int is
    // undefined in C++.
    constexpr double largest = 1 << 24;
    const double held = NonNumbers::clamped(std::round(extent), 1, largest);
    return static_cast<int>(held);
}

double bound(double value, double low, double high) { return NonNumbers::clamped(value, low, high); }

// A bound that is not a number is no bound.
double lowBound(double value) { return NonNumbers::nanAsZero(value); }
// Becomes infinity where lowBound() gives 0, because std::min and std::max with a NaN depend on
// the order of their arguments.
double highBound(double value) { return std::isnan(value) ? std::numeric_limits<double>::infinity() : value; }

} // namespace

QRect resized(const WindowResizeRule& rule, const QRect& start, ResizeEdge edge, const QPointF& travel)
{
    // A valid QRect is at least 1 by 1, so the divisions by the start size below never meet a
    // zero.
    if (!rule.enabled || !start.isValid())
        return start;
    const double dx = NonNumbers::nanAsZero(travel.x());
    const double dy = NonNumbers::nanAsZero(travel.y());
    const double startWidth = start.width();
    const double startHeight = start.height();
    // Dragging left or up is negative travel that enlarges the frame: 400 wide with dx -50 on the
    // left edge gives 450.
    double width = startWidth + (movesRight(edge) ? dx : movesLeft(edge) ? -dx
                                                                         : 0);
    double height = startHeight + (movesBottom(edge) ? dy : movesTop(edge) ? -dy
                                                                           : 0);

    const auto aspect = usableAspect(rule.aspect);
    const auto fixedHeight = rule.fixedHeight && std::isfinite(*rule.fixedHeight) && *rule.fixedHeight > 0
        ? rule.fixedHeight
        : std::nullopt;
    // Tested before the aspect, so it wins when both are set; the height limits are not applied to
    // it.
    if (fixedHeight) {
        width = bound(width, rule.minimum.width(), rule.maximum.width());
        height = *fixedHeight;
    } else if (aspect) {
        const bool sideLeadsWithWidth = edge == ResizeEdge::left || edge == ResizeEdge::right;
        const bool sideLeadsWithHeight = edge == ResizeEdge::top || edge == ResizeEdge::bottom;
        // For a corner of an 800 by 400 frame, travel of 40 and 30 changes the width by 0.05 and
        // the height by 0.075, so the height leads. A tie goes to the width.
        const bool widthLeads = sideLeadsWithWidth
            || (!sideLeadsWithHeight && std::abs(width - startWidth) / startWidth >= std::abs(height - startHeight) / startHeight);
        // The bounds of the leading dimension, with the other's bounds carried
        // over through the aspect.
        const double minimumWidth = lowBound(rule.minimum.width());
        const double minimumHeight = lowBound(rule.minimum.height());
        const double maximumWidth = highBound(rule.maximum.width());
        const double maximumHeight = highBound(rule.maximum.height());
        // With aspect 2 and a minimum of 200 by 150, the width may not go below 300, since 150
        // high needs 300 wide.
        const double low = widthLeads ? std::max(minimumWidth, minimumHeight * *aspect)
                                      : std::max(minimumHeight, minimumWidth / *aspect);
        const double high = widthLeads ? std::min(maximumWidth, maximumHeight * *aspect)
                                       : std::min(maximumHeight, maximumWidth / *aspect);
        if (widthLeads) {
            width = bound(width, low, high);
            height = width / *aspect;
        } else {
            height = bound(height, low, high);
            width = height * *aspect;
        }
    } else {
        width = bound(width, rule.minimum.width(), rule.maximum.width());
        height = bound(height, rule.minimum.height(), rule.maximum.height());
    }

    const int w = pixels(width);
    const int h = pixels(height);
    // QRect::right() is x + width - 1, hence the + 1. From x 100 and width 400, a new width of 450
    // gives 499 + 1 - 450 = 50. Using the rounded width keeps the right side exactly in place.
    const int x = movesLeft(edge) ? start.right() + 1 - w : start.x();
    const int y = movesTop(edge) ? start.bottom() + 1 - h : start.y();
    return { x, y, w, h };
}

} // namespace orvan::WindowResizeRules
