/*
 * Builds a Qt file dialog around a name filter with an accessory box, and runs it modally.
 * Building and running are separate steps that choose joins, so a panel can be made without
 * blocking, and run also takes a panel made elsewhere. The caller owns the panel through the
 * unique_ptr, and the filter is its child.
 */
#include "Window/Views/MediaFilePanel.hpp"

#include "Window/Views/FilePanelAccessoryLayout.hpp"
#include "Window/Views/OpenPanelFilterController.hpp"

#include <QFileDialog>
#include <QPointer>
#include <QTimer>

namespace orvan::MediaFilePanel {

std::unique_ptr<QFileDialog> make(QWidget* parent, const Request& request)
{
    auto panel = std::make_unique<QFileDialog>(parent, QStringLiteral("Open"));
    // A native dialog has no Qt child widgets or layout for the accessory to sit in.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    // The filter goes with the panel.
    auto* filter = new OpenPanelFilterController(*panel, request.includesSubtitles, request.extensions);
    filter->setParent(panel.get());
    FilePanelAccessoryLayout::attach(*panel, *filter->accessoryView());
    filter->matchPanelHorizontalMargins();
    // Once more after the panel has laid itself out on screen.
    QTimer::singleShot(0, filter, [filter = QPointer<OpenPanelFilterController>(filter)] {
        if (filter)
            filter->matchPanelHorizontalMargins();
    });
    return panel;
}

std::optional<std::vector<std::filesystem::path>> choose(QWidget* parent, const Request& request)
{
    const auto panel = make(parent, request);
    return run(*panel);
}

std::optional<std::vector<std::filesystem::path>> run(QFileDialog& panel)
{
    // Blocks in a nested event loop until the panel closes; cancelling gives nullopt, not an empty
    // list.
    if (panel.exec() != QDialog::Accepted)
        return std::nullopt;
    std::vector<std::filesystem::path> files;
    for (const QString& file : panel.selectedFiles())
        files.emplace_back(file.toStdString());
    return files;
}

} // namespace orvan::MediaFilePanel
