#pragma once

#include "Media/Persistence/FrameExportFormat.hpp"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QComboBox;
class QFileDialog;
class QLabel;
class QWidget;

namespace orvan {

// The save panel's row of format and, for JPEG, quality. Main thread only.
class FrameExportAccessoryController final : public QObject {
public:
    FrameExportAccessoryController(FrameExportFormat format, FrameExportJPEGQuality jpegQuality);
    ~FrameExportAccessoryController() override;

    // The container the panel shows; the controller owns it until it is
    // given to a panel, whose child it then becomes.
    QWidget* view() const { return view_.data(); }
    QWidget* contentStack() const { return contentStack_; }
    QComboBox* formatButton() const { return formatButton_; }
    QComboBox* qualityButton() const { return qualityButton_; }
    QLabel* qualityLabel() const { return qualityLabel_; }

    FrameExportFormat format() const;
    void setFormat(FrameExportFormat format);
    FrameExportJPEGQuality jpegQuality() const;
    void setJPEGQuality(FrameExportJPEGQuality quality);

    // After the user picks another format.
    std::function<void(FrameExportFormat)> onFormatChanged;

    void matchPanelHorizontalMargins(QFileDialog& panel);
    void formatSelectionChanged();

private:
    void updateQualityVisibility();

    QPointer<QWidget> view_;
    QWidget* contentStack_;
    QComboBox* formatButton_;
    QComboBox* qualityButton_;
    QLabel* qualityLabel_;
};

} // namespace orvan
