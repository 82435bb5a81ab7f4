/*
 * install wraps the content in a container with fixed margins, and attach puts that container into
 * the panel's layout. matchPanelHorizontalMargins then replaces the side margins with the panel's
 * own and keeps the vertical place and height the container already has.
 */
#include "Window/Views/FilePanelAccessoryLayout.hpp"

#include <QFileDialog>
#include <QGridLayout>

#include <cstdlib>

namespace orvan::FilePanelAccessoryLayout {

namespace {

void stretchInWidth(QWidget& container)
{
    container.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

} // namespace

void install(QWidget& content, QWidget& container)
{
    // Made a child first, because the move below is in the container's coordinates.
    content.setParent(&container);
    content.resize(content.sizeHint());
    content.move(fallbackHorizontalMargin, verticalMargin);
    // Content of 200 × 30 gives a container of 240 × 42.
    const QSize size(content.width() + 2 * fallbackHorizontalMargin, content.height() + 2 * verticalMargin);
    container.resize(size);
    // Layouts size the container by its hint; the content keeps its place.
    container.setMinimumSize(size);
    stretchInWidth(container);
}

void matchPanelHorizontalMargins(QFileDialog& panel, QWidget& content, QWidget& container)
{
    stretchInWidth(container);
    QLayout* layout = panel.layout();
    if (!layout)
        return;
    layout->activate();
    const QRect bounds = panel.rect();
    const QMargins margins = layout->contentsMargins();
    const QRect guide = bounds.marginsRemoved(margins);
    const int left = guide.left() - bounds.left();
    // QRect's right edge is left + width - 1 in both rectangles, so the difference is the exact
    // margin.
    const int right = bounds.right() - guide.right();
    const auto usable = [](int margin) { return margin >= 8 && margin <= 40; };
    // Margins of 11 and 12 pass; 11 and 14 are 3 apart and change nothing.
    if (bounds.width() <= 0 || guide.width() <= 0 || !usable(left) || !usable(right) || std::abs(left - right) > 2)
        return;
    content.move(left, content.y());
    const int width = left + content.width() + right;
    container.setMinimumWidth(width);
    container.resize(width, container.height());
}

void attach(QFileDialog& panel, QWidget& container)
{
    // A grid takes the container in the row after its last; other layouts take it at their end,
    // and a panel without a layout does not get it.
    if (auto* grid = qobject_cast<QGridLayout*>(panel.layout()))
        grid->addWidget(&container, grid->rowCount(), 0, 1, grid->columnCount());
    else if (panel.layout())
        panel.layout()->addWidget(&container);
}

} // namespace orvan::FilePanelAccessoryLayout
