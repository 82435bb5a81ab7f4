/*
 * Turns floating-point frames and limits into values a QWidget can take, and finds the screen a
 * window belongs to. Range and NaN checks come before each conversion to int, because converting a
 * number that int cannot hold is undefined. The functions keep no state and can be called in any
 * order. A frame is judged by the policy's maximum in one place and by Qt's own widget limit in
 * another, so passing one test does not stand for the other.
 */
#include "Window/Geometry/WindowExtents.hpp"

#include "Policy/AppPolicy.hpp"
#include "Shared/NonNumbers.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace orvan::WindowExtents {

namespace {

// The largest coordinate or extent a window takes.
constexpr double largestExtent = QWIDGETSIZE_MAX;

// A bound that is not a number bounds nothing.
bool isAcceptedLength(double length, double maximum) { return length > 0 && !(length > maximum); }

// NaN and negative extents give 0, 799.9 gives 799, and infinity gives the widget limit.
int limitPixels(double extent)
{
    if (!(extent > 0))
        return 0;
    if (!(extent < largestExtent))
        return static_cast<int>(largestExtent);
    return static_cast<int>(std::floor(extent));
}

} // namespace

bool isProperFrame(const QRectF& frame)
{
    // An infinite width must be caught here, since isAcceptedLength lets it through when the
    // policy's maximum is NaN.
    if (!std::isfinite(frame.x()) || !std::isfinite(frame.y()) || !std::isfinite(frame.width())
        || !std::isfinite(frame.height()))
        return false;
    const double maximum = AppPolicy::Window::maximumDimension();
    return isAcceptedLength(frame.width(), maximum) && isAcceptedLength(frame.height(), maximum);
}

QRectF inset(const QRectF& frame, double margin)
{
    const double m = NonNumbers::nanAsZero(margin);
    // The origin moves by the full margin even when no room is left: a width of 15 with a margin
    // of 10 becomes 0, at x + 10.
    const double width = NonNumbers::maximum(frame.width() - 2 * m, 0);
    const double height = NonNumbers::maximum(frame.height() - 2 * m, 0);
    return { frame.x() + m, frame.y() + m, width, height };
}

std::optional<QRect> pixelFrame(const QRectF& frame)
{
    const double values[] { frame.x(), frame.y(), frame.width(), frame.height() };
    for (const double value : values) {
        if (!std::isfinite(value) || std::abs(value) > largestExtent)
            return std::nullopt;
    }
    const auto whole = [](double value) { return static_cast<int>(std::lround(value)); };
    // A side that rounds to 0, such as 0.4, becomes one pixel, so the result is never an empty
    // rectangle.
    return QRect(whole(frame.x()), whole(frame.y()), std::max(whole(frame.width()), 1), std::max(whole(frame.height()), 1));
}

void applySizeLimits(QWidget& window, const QSizeF& minimum, const QSizeF& maximum)
{
    // A NaN maximum means no limit. It is replaced first because limitPixels would turn it into 0.
    const int maximumWidth = limitPixels(std::isnan(maximum.width()) ? largestExtent : maximum.width());
    const int maximumHeight = limitPixels(std::isnan(maximum.height()) ? largestExtent : maximum.height());
    const int minimumWidth = std::min(limitPixels(minimum.width()), maximumWidth);
    const int minimumHeight = std::min(limitPixels(minimum.height()), maximumHeight);
    window.setMinimumSize(minimumWidth, minimumHeight);
    // The maximum is raised to at least one pixel, while the minimum may stay 0.
    window.setMaximumSize(std::max(maximumWidth, 1), std::max(maximumHeight, 1));
}

const QScreen* screenOf(const QWidget& window)
{
    if (const QScreen* under = QGuiApplication::screenAt(window.geometry().center()))
        return under;
    if (const QScreen* own = window.screen())
        return own;
    return QGuiApplication::primaryScreen();
}

} // namespace orvan::WindowExtents
