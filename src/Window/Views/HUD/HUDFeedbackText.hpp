#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace orvan {

// The small vector symbols that may stand before a heads-up text.
enum class HUDSymbol {
    waveform,
    captionsBubble,
    playFill,
    forwardFill,
    backwardFill,
    forwardFrameFill,
    backwardFrameFill,
};

// A heads-up text: white, in the HUD font, with an optional symbol in front
// of it (14×14, its bottom 2 px below the baseline, then one space).
struct HUDText {
    QString text;
    std::optional<HUDSymbol> symbol;

    bool isEmpty() const { return text.isEmpty() && !symbol; }
    bool operator==(const HUDText&) const = default;
};

namespace HUDFeedbackText {

// The system sans at 14 px, regular; its digits are all of one width.
const QFont& font();

// The symbol of that name ("waveform", "captions.bubble", "play.fill",
// "forward.fill", "backward.fill", "forward.frame.fill",
// "backward.frame.fill"), or none for any other name.
std::optional<HUDSymbol> symbolNamed(const QString& name);

// The text with the named symbol in front; a name without a symbol adds
// nothing, not even the space.
HUDText make(const QString& text, const std::optional<QString>& symbolName = std::nullopt);

// The width the text takes when drawn in full.
double drawnWidth(const HUDText& text);

// A text fainter than this takes no clicks.
inline constexpr double hittableAlpha = 0.01;

// Whether the point lies on the text drawn in the line box: from the box's
// left edge as far as the text reaches (or the box, if narrower), the box's
// full height; the empty rest of a wide box is not the text's.
bool drawnTextContains(const HUDText& text, const QRectF& box, const QPointF& point);

// Draws the text (white, no shadow) into the line box, left aligned, its
// tail elided to fit, its first baseline at the font's ascent below the top.
void draw(QPainter& painter, const QRectF& box, const HUDText& text);

// Draws a symbol filling the square (white).
void drawSymbol(QPainter& painter, const QRectF& square, HUDSymbol symbol);

} // namespace HUDFeedbackText

} // namespace orvan
