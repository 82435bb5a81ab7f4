/*
 * Draws a playback snapshot as lines of text on a dark background. show() splits the snapshot's
 * text, adds the progress line and hands the result to the label only if the joined text has
 * changed, then fits the label to the text and the view to the label. The view paints the
 * background and its child Label the glyphs, so the opacity can change without a new layout.
 */
#include "Diagnostics/Overlay/DiagnosticsDisplayView.hpp"

#include "Policy/AppPolicy.hpp"
#include "Shared/OpacityLevel.hpp"
#include "Window/Views/HUD/HUDFeedbackText.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>

#include <cmath>

namespace orvan {

namespace {

// A policy coordinate as a pixel: one that is no number, or far off any
// screen, counts as 0.
int pixelOf(double coordinate)
{
    // The limit is tested before rounding, so the result fits an int: 12.5 becomes 13, 100000
    // becomes 0.
    return std::isfinite(coordinate) && std::abs(coordinate) < 100000 ? static_cast<int>(std::lround(coordinate)) : 0;
}

double lineHeight()
{
    const double height = AppPolicy::About::lineHeight();
    return std::isfinite(height) && height > 0 ? height : 18;
}

} // namespace

// The one subview: the lines at a fixed line height, white, without a
// background of its own, clipped at its bounds.
class DiagnosticsDisplayView::Label final : public QWidget {
public:
    explicit Label(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // The line height is kept with the lines, so measuring and painting use the same one.
    void setLines(QStringList lines, double lineHeight)
    {
        lines_ = std::move(lines);
        lineHeight_ = lineHeight;
        update();
    }

    // The lines' extent: the widest line, and a line height per line.
    QSizeF textSize() const
    {
        // Must be the font paintEvent() draws with: the label is sized from this and clips at its
        // edge, so a wider font would lose the line ends.
        const QFontMetricsF metrics(HUDFeedbackText::font());
        double width = 0;
        for (const QString& line : lines_)
            width = std::max(width, metrics.horizontalAdvance(line));
        return { width, lineHeight_ * static_cast<double>(lines_.size()) };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setClipRect(rect());
        painter.setFont(HUDFeedbackText::font());
        painter.setPen(Qt::white);
        // With a line height of 18, ascent 12 and descent 4 the baseline is 13: glyphs reach from
        // 1 to 17, and the second line's baseline is 31.
        const QFontMetricsF metrics(HUDFeedbackText::font());
        // Each line's glyphs sit centred in its line box.
        const double baseline = (lineHeight_ + metrics.ascent() - metrics.descent()) / 2;
        for (qsizetype index = 0; index < lines_.size(); ++index)
            painter.drawText(QPointF(0, baseline + lineHeight_ * static_cast<double>(index)), lines_[index]);
    }

private:
    QStringList lines_;
    double lineHeight_ = 18;
};

DiagnosticsDisplayView::DiagnosticsDisplayView(QWidget* parent)
    : QWidget(parent)
    , label_(new Label(this))
    , backgroundOpacity_(AppPolicy::DiagnosticsDisplay::backgroundOpacity())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(0, 0);
    label_->setGeometry(0, 0, 0, 0);
}

QRect DiagnosticsDisplayView::contentFrame() const { return label_->geometry(); }

void DiagnosticsDisplayView::show(const PlaybackDiagnosticsSnapshot& snapshot, std::optional<int> automatedProgress)
{
    // A reloaded policy takes effect at the next show.
    const double opacity = AppPolicy::DiagnosticsDisplay::backgroundOpacity();
    // Done before the early return below, so a new opacity shows even when the text stays the
    // same.
    if (opacity != backgroundOpacity_) {
        backgroundOpacity_ = opacity;
        update();
    }
    QStringList lines = QString::fromStdString(snapshot.displayText()).split(QLatin1Char('\n'));
    // The progress becomes the third line, or the last if the snapshot has fewer than two. It is
    // added before the comparison, so a new percentage alone causes a layout.
    if (automatedProgress)
        lines.insert(std::min<qsizetype>(2, lines.size()),
            QStringLiteral("Automated Diagnostics Progress: %1%").arg(*automatedProgress));
    const QString text = lines.join(QLatin1Char('\n'));
    if (text == displayedText_)
        return;
    displayedText_ = text;
    ++layoutCount_;
    const double height = lineHeight();
    label_->setLines(lines, height);
    const QSizeF extent = label_->textSize();
    const QPointF origin = AppPolicy::DiagnosticsDisplay::contentOrigin();
    // Three lines of 18 measure 54, and the second term makes the label 56 tall, which leaves a
    // little room below the last line.
    const int labelHeight = std::max(static_cast<int>(std::ceil(extent.height())),
        static_cast<int>(std::ceil(height * static_cast<double>(lines.size()) + 2)));
    label_->setGeometry(pixelOf(origin.x()), pixelOf(origin.y()),
        static_cast<int>(std::ceil(extent.width())), labelHeight);
    // A label at 12, 10 of 200 by 56 makes the view 212 by 66, so there is a margin only at the
    // left and top.
    const QRect frame = label_->geometry();
    resize(frame.x() + frame.width(), frame.y() + frame.height());
}

void DiagnosticsDisplayView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, OpacityLevel::of(backgroundOpacity_)));
}

} // namespace orvan
