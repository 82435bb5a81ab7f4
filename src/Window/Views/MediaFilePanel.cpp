#include "Window/Views/MediaFilePanel.hpp"

#include <QFileDialog>
#include <QStringList>

namespace orvan::MediaFilePanel {

std::unique_ptr<QFileDialog> make(QWidget* parent, const Request& request)
{
    auto panel = std::make_unique<QFileDialog>(parent, QStringLiteral("Open"));
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    QStringList patterns;
    for (const auto& extension : request.extensions)
        patterns << QStringLiteral("*.") + QString::fromStdString(extension);
    panel->setNameFilters({ QStringLiteral("Media (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'),
        QStringLiteral("All Files (*)") });
    return panel;
}

std::optional<std::vector<std::filesystem::path>> choose(QWidget* parent, const Request& request)
{
    const auto panel = make(parent, request);
    return run(*panel);
}

std::optional<std::vector<std::filesystem::path>> run(QFileDialog& panel)
{
    if (panel.exec() != QDialog::Accepted)
        return std::nullopt;
    std::vector<std::filesystem::path> files;
    for (const QString& file : panel.selectedFiles())
        files.emplace_back(file.toStdString());
    return files;
}

} // namespace orvan::MediaFilePanel
