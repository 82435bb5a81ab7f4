/*
 * Measures, hit-tests and draws one line of heads-up text with its optional symbol. Width, hit
 * test and drawing share font() and symbolAdvance(), so a change to the symbol's size or gap moves
 * them together. Names become enum values in make, and drawing works from those alone. The symbols
 * are laid out on a grid of 14 units and scaled to the square they are given.
 */
#include "Window/Views/HUD/HUDFeedbackText.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <utility>

namespace orvan::HUDFeedbackText {

namespace {

constexpr double symbolSize = 14;
constexpr double symbolDescent = 2;

constexpr std::array<std::pair<const char*, HUDSymbol>, 7> symbolNames { {
    { "waveform", HUDSymbol::waveform },
    { "captions.bubble", HUDSymbol::captionsBubble },
    { "play.fill", HUDSymbol::playFill },
    { "forward.fill", HUDSymbol::forwardFill },
    { "backward.fill", HUDSymbol::backwardFill },
    { "forward.frame.fill", HUDSymbol::forwardFrameFill },
    { "backward.frame.fill", HUDSymbol::backwardFrameFill },
} };

double symbolAdvance()
{
    return symbolSize + QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' '));
}

// A triangle pointing right (or left) inside the box.
QPainterPath triangle(const QRectF& box, bool right)
{
    QPainterPath path;
    if (right) {
        path.moveTo(box.left(), box.top());
        path.lineTo(box.right(), box.center().y());
        path.lineTo(box.left(), box.bottom());
    } else {
        path.moveTo(box.right(), box.top());
        path.lineTo(box.left(), box.center().y());
        path.lineTo(box.right(), box.bottom());
    }
    path.closeSubpath();
    return path;
}

} // namespace

const QFont& font()
{
    // Built on the first call and kept, so the reference stays valid; that call has to come after
    // the QGuiApplication exists, as Qt's fonts need it.
    static const QFont hud = [] {
        QFont made(QStringLiteral("DejaVu Sans"));
        made.setStyleHint(QFont::SansSerif);
        // Set in pixels, not points, so the text keeps its proportion to the symbol, which is also
        // measured in pixels.
        made.setPixelSize(14);
        made.setWeight(QFont::Normal);
        return made;
    }();
    return hud;
}

std::optional<HUDSymbol> symbolNamed(const QString& name)
{
    for (const auto& [each, symbol] : symbolNames)
        if (name == QLatin1String(each))
            return symbol;
    return std::nullopt;
}

HUDText make(const QString& text, const std::optional<QString>& symbolName)
{
    return { text, symbolName ? symbolNamed(*symbolName) : std::nullopt };
}

double drawnWidth(const HUDText& text)
{
    return (text.symbol ? symbolAdvance() : 0) + QFontMetricsF(font()).horizontalAdvance(text.text);
}

bool drawnTextContains(const HUDText& text, const QRectF& box, const QPointF& point)
{
    if (text.isEmpty())
        return false;
    // A text 80 wide takes 80 of a box of 200, but only 50 of a box of 50, where it is elided.
    const double width = std::min(drawnWidth(text), box.width());
    return QRectF(box.topLeft(), QSizeF(width, box.height())).contains(point);
}

void draw(QPainter& painter, const QRectF& box, const HUDText& text)
{
    const QFontMetricsF metrics(font());
    const double baseline = box.top() + metrics.ascent();
    double x = box.left();
    painter.save();
    // Intersecting keeps a clip the painter already has, and stops a symbol from spilling out of a
    // box narrower than itself.
    painter.setClipRect(box, Qt::IntersectClip);
    if (text.symbol) {
        // With the baseline at 20 the square runs from 8 to 22.
        drawSymbol(painter, QRectF(x, baseline + symbolDescent - symbolSize, symbolSize, symbolSize), *text.symbol);
        x += symbolAdvance();
    }
    // A box of 40 with an advance of 18 leaves 22 for the elided text; with nothing left, only the
    // clipped symbol is drawn.
    const double room = box.right() - x;
    if (room > 0) {
        painter.setFont(font());
        painter.setPen(Qt::white);
        painter.drawText(QPointF(x, baseline), metrics.elidedText(text.text, Qt::ElideRight, room));
    }
    painter.restore();
}

void drawSymbol(QPainter& painter, const QRectF& square, HUDSymbol symbol)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // A square of 28 has a unit of 2, so at(7, 3, 6.5, 8) is a rectangle of 13 × 16, set 14 to the
    // right and 6 down.
    const double unit = square.width() / 14;
    const auto at = [&](double x, double y, double width, double height) {
        return QRectF(square.left() + x * unit, square.top() + y * unit, width * unit, height * unit);
    };
    switch (symbol) {
    case HUDSymbol::waveform: {
        // Seven bars of a pixel, a pixel apart, tall in the middle.
        constexpr std::array<double, 7> heights { 4, 8, 12, 7, 10, 6, 4 };
        for (std::size_t index = 0; index < heights.size(); ++index) {
            // Each bar is centred on y = 7: the third one, 12 high, stands at x = 5 and runs from
            // 1 to 13.
            const double height = heights[index];
            painter.drawRect(at(1 + 2 * static_cast<double>(index), 7 - height / 2, 1, height));
        }
        break;
    }
    case HUDSymbol::captionsBubble: {
        QPainterPath bubble;
        bubble.addRoundedRect(at(0.5, 1.5, 13, 9.5), 2.5 * unit, 2.5 * unit);
        QPainterPath tail;
        // The empty rectangles serve only to turn a grid point into painter coordinates.
        tail.moveTo(at(3, 10.5, 0, 0).topLeft());
        tail.lineTo(at(3, 13.5, 0, 0).topLeft());
        tail.lineTo(at(6.5, 10.5, 0, 0).topLeft());
        tail.closeSubpath();
        QPainterPath lines;
        lines.addRect(at(3, 4.5, 8, 1.3));
        lines.addRect(at(3, 7.2, 5.5, 1.3));
        // Bubble and tail become one outline, and the lines are cut out of it, so the background
        // shows through them.
        painter.drawPath(bubble.united(tail).subtracted(lines));
        break;
    }
    case HUDSymbol::playFill:
        painter.drawPath(triangle(at(2.5, 1.5, 10, 11), true));
        break;
    case HUDSymbol::forwardFill:
        // The first triangle ends at 0.5 + 6.5 = 7, where the second starts, so its tip touches
        // the other's flat side.
        painter.drawPath(triangle(at(0.5, 3, 6.5, 8), true).united(triangle(at(7, 3, 6.5, 8), true)));
        break;
    case HUDSymbol::backwardFill:
        painter.drawPath(triangle(at(0.5, 3, 6.5, 8), false).united(triangle(at(7, 3, 6.5, 8), false)));
        break;
    case HUDSymbol::forwardFrameFill:
        painter.drawPath(triangle(at(1.5, 2.5, 8.5, 9), true));
        // The triangle ends at 10 and the bar starts at 10.5, leaving half a unit between them;
        // the backward symbol is the mirror image.
        painter.drawRect(at(10.5, 2.5, 2, 9));
        break;
    case HUDSymbol::backwardFrameFill:
        painter.drawRect(at(1.5, 2.5, 2, 9));
        painter.drawPath(triangle(at(4, 2.5, 8.5, 9), false));
        break;
    }
    painter.restore();
}

} // namespace orvan::HUDFeedbackText
