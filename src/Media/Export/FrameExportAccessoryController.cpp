/*
 * Builds the row of two combo boxes and translates between their rows and the enum values. The
 * items are added in the order of the case lists, so an index into a box is also an index into its
 * list, and getters and setters rely on that. Setting the format and picking one both refresh the
 * quality's visibility, but only the pick goes on to onFormatChanged.
 */
#include "Media/Export/FrameExportAccessoryController.hpp"

#include "Window/Views/FilePanelAccessoryLayout.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace orvan {

namespace {

// Gives the first row for a value that is not in the list, so a box always gets a valid index.
template <typename Cases, typename Value>
int indexIn(const Cases& cases, Value value)
{
    const auto found = std::find(cases.begin(), cases.end(), value);
    return found == cases.end() ? 0 : static_cast<int>(found - cases.begin());
}

} // namespace

FrameExportAccessoryController::FrameExportAccessoryController(
    FrameExportFormat format, FrameExportJPEGQuality jpegQuality)
    : view_(new QWidget())
{
    formatButton_ = new QComboBox();
    formatButton_->setObjectName(QStringLiteral("formatButton"));
    for (const FrameExportFormat each : allFrameExportFormats)
        formatButton_->addItem(QString::fromUtf8(title(each).data(), static_cast<qsizetype>(title(each).size())));
    qualityButton_ = new QComboBox();
    qualityButton_->setObjectName(QStringLiteral("qualityButton"));
    for (const FrameExportJPEGQuality each : allFrameExportJPEGQualities)
        qualityButton_->addItem(QString::fromUtf8(title(each).data(), static_cast<qsizetype>(title(each).size())));
    auto* formatLabel = new QLabel(QStringLiteral("Format:"));
    qualityLabel_ = new QLabel(QStringLiteral("Quality:"));

    contentStack_ = new QWidget();
    // The labels and boxes were made without a parent; adding them to this layout makes
    // contentStack_ their owner.
    auto* row = new QHBoxLayout(contentStack_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(formatLabel, 0, Qt::AlignVCenter);
    row->addWidget(formatButton_, 0, Qt::AlignVCenter);
    // Adds to the row's own spacing of 8, so the gap between the two groups is 16.
    row->addSpacing(16 - 8);
    row->addWidget(qualityLabel_, 0, Qt::AlignVCenter);
    row->addWidget(qualityButton_, 0, Qt::AlignVCenter);
    // The row keeps its hint's size when the quality hides, so the hidden
    // quality leaves room rather than moving the format.
    FilePanelAccessoryLayout::install(*contentStack_, *view_);

    // activated fires for the user's choice only, not for setCurrentIndex(), so setFormat() never
    // calls onFormatChanged.
    QObject::connect(formatButton_, &QComboBox::activated, this, [this] { formatSelectionChanged(); });
    setFormat(format);
    setJPEGQuality(jpegQuality);
}

FrameExportAccessoryController::~FrameExportAccessoryController()
{
    // The pointer is null once a panel has deleted the view, and a view with a parent is left to
    // that parent. Only one that was never placed is deleted here.
    if (view_ && !view_->parent())
        delete view_.data();
}

FrameExportFormat FrameExportAccessoryController::format() const
{
    // A box without a selection reports -1, which the clamp turns into the first entry.
    const int index = std::clamp(formatButton_->currentIndex(), 0, static_cast<int>(allFrameExportFormats.size()) - 1);
    return allFrameExportFormats[static_cast<std::size_t>(index)];
}

void FrameExportAccessoryController::setFormat(FrameExportFormat format)
{
    formatButton_->setCurrentIndex(indexIn(allFrameExportFormats, format));
    updateQualityVisibility();
}

FrameExportJPEGQuality FrameExportAccessoryController::jpegQuality() const
{
    const int index
        = std::clamp(qualityButton_->currentIndex(), 0, static_cast<int>(allFrameExportJPEGQualities.size()) - 1);
    return allFrameExportJPEGQualities[static_cast<std::size_t>(index)];
}

void FrameExportAccessoryController::setJPEGQuality(FrameExportJPEGQuality quality)
{
    qualityButton_->setCurrentIndex(indexIn(allFrameExportJPEGQualities, quality));
}

void FrameExportAccessoryController::matchPanelHorizontalMargins(QFileDialog& panel)
{
    FilePanelAccessoryLayout::matchPanelHorizontalMargins(panel, *contentStack_, *view_);
}

void FrameExportAccessoryController::formatSelectionChanged()
{
    // Comes before the callback, so the handler finds the row already matching the new format.
    updateQualityVisibility();
    if (onFormatChanged)
        onFormatChanged(format());
}

void FrameExportAccessoryController::updateQualityVisibility()
{
    const bool hidden = format() == FrameExportFormat::png;
    qualityLabel_->setHidden(hidden);
    qualityButton_->setHidden(hidden);
}

} // namespace orvan
