#include "Window/WindowGeometry.hpp"

#include "Shared/NonNumbers.hpp"

#include <cmath>

namespace orvan::WindowGeometry {

namespace {

using NonNumbers::finiteOr;

QSizeF finiteSize(double width, double height)
{
    return { finiteOr(width, 0), finiteOr(height, 0) };
}

// Where a span of the given length starts after the least move that brings it
// inside [low + margin, high - margin]. A span too long for that is kept
// inside [low, high] instead, and one longer than [low, high] keeps its high
// end on high when highEndWins, else its low end on low.
double placedOnAxis(double start, double length, double low, double high, double margin, bool highEndWins)
{
    const double innerLow = low + margin;
    const double innerHigh = high - margin;
    if (innerLow <= innerHigh && length <= innerHigh - innerLow) {
        low = innerLow;
        high = innerHigh;
    }
    if (highEndWins) {
        return NonNumbers::minimum(high - length, NonNumbers::maximum(start, low));
    }
    return NonNumbers::maximum(low, NonNumbers::minimum(start, high - length));
}

} // namespace

bool isValidSize(const QSizeF& size)
{
    return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 && size.height() > 0;
}

QSizeF rotatedDisplaySize(const QSizeF& size, std::int64_t rotationDegrees)
{
    if (!isValidSize(size)) {
        return size;
    }
    // The remainder keeps the sign of the angle: a turn backwards is brought
    // into the forward range before it is judged.
    auto turn = rotationDegrees % 360;
    if (turn < 0) {
        turn += 360;
    }
    return turn == 90 || turn == 270 ? size.transposed() : size;
}

QSizeF scaledSize(const QSizeF& size, double scale)
{
    return finiteSize(size.width() * scale, size.height() * scale);
}

QSizeF minimumVideoSize(const QSizeF& aspect, const QSizeF& minimum)
{
    if (!isValidSize(aspect) || !isValidSize(minimum)) {
        return finiteSize(minimum.width(), minimum.height());
    }
    const double scale = NonNumbers::maximum(minimum.width() / aspect.width(), minimum.height() / aspect.height());
    return scaledSize(aspect, scale);
}

QSizeF fittedNaturalSize(const QSizeF& size, const QSizeF& maximum, bool allowsUpscaling)
{
    if (!isValidSize(size)) {
        return { 0, 0 };
    }
    const double fitting = NonNumbers::minimum(maximum.width() / size.width(), maximum.height() / size.height());
    return scaledSize(size, allowsUpscaling ? fitting : NonNumbers::minimum(fitting, 1));
}

QSizeF fittedNaturalSize(const QSizeF& size, const QSizeF& minimum, const QSizeF& maximum)
{
    if (!isValidSize(size)) {
        return { 0, 0 };
    }
    const auto covering = minimumVideoSize(size, minimum);
    const double lower = NonNumbers::maximum(covering.width() / size.width(), covering.height() / size.height());
    const double upper = NonNumbers::minimum(maximum.width() / size.width(), maximum.height() / size.height());
    // Natural size unless the minimum or the maximum forces a scale; the
    // maximum is applied last, so it wins.
    return scaledSize(size, NonNumbers::clamped(1, lower, upper));
}

QSizeF replacementSize(const QSizeF& aspect, double preservingHeight, const QSizeF& minimum, const QSizeF& maximum)
{
    if (!isValidSize(aspect)) {
        return { 0, 0 };
    }
    const double width = aspect.width() * preservingHeight / aspect.height();
    return fittedNaturalSize(QSizeF(width, preservingHeight), minimum, maximum);
}

QRectF repositionedFrame(const QRectF& frame, const QRectF& bounds, double margin)
{
    const double inset = NonNumbers::nanAsZero(margin);
    const double x = placedOnAxis(frame.x(), frame.width(), bounds.left(), bounds.right(), inset, true);
    const double y = placedOnAxis(frame.y(), frame.height(), bounds.top(), bounds.bottom(), inset, false);
    return { QPointF(finiteOr(x, 0), finiteOr(y, 0)), finiteSize(frame.width(), frame.height()) };
}

} // namespace orvan::WindowGeometry
