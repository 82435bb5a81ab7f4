#include "Diagnostics/Overlay/DiagnosticsDisplayView.hpp"

#include <QFontDatabase>
#include <QPainter>

namespace orvan {

namespace {

constexpr int margin = 8;

} // namespace

DiagnosticsDisplayView::DiagnosticsDisplayView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

void DiagnosticsDisplayView::show(const PlaybackDiagnosticsSnapshot& snapshot, std::optional<int> automatedProgress)
{
    QString text = QString::fromStdString(snapshot.displayText());
    if (automatedProgress)
        text += QStringLiteral("\nAutomated Diagnostics Progress: %1%").arg(*automatedProgress);
    if (text == text_)
        return;
    text_ = text;
    const QSize fitting = fontMetrics().size(0, text_);
    resize(fitting.width() + 2 * margin, fitting.height() + 2 * margin);
    update();
}

void DiagnosticsDisplayView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 160));
    painter.setPen(Qt::white);
    painter.drawText(rect().adjusted(margin, margin, -margin, -margin), Qt::AlignLeft | Qt::AlignTop, text_);
}

} // namespace orvan
