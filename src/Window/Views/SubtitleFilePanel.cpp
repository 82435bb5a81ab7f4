/*
 * Builds a file dialog filtered to the given extensions, and hands it to MediaFilePanel to be run
 * and read.
 */
#include "Window/Views/SubtitleFilePanel.hpp"

#include "Window/Views/MediaFilePanel.hpp"

#include <QFileDialog>
#include <QStringList>

namespace orvan::SubtitleFilePanel {

std::unique_ptr<QFileDialog> make(QWidget* parent, const std::vector<std::string>& extensions)
{
    auto panel = std::make_unique<QFileDialog>(parent, QStringLiteral("Attach Subtitles"));
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    // Extensions come without a dot: "srt" and "ass" give "Subtitles (*.srt *.ass)".
    QStringList patterns;
    for (const auto& extension : extensions)
        patterns << QStringLiteral("*.") + QString::fromStdString(extension);
    panel->setNameFilter(QStringLiteral("Subtitles (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    return panel;
}

std::optional<std::vector<std::filesystem::path>> choose(QWidget* parent, const std::vector<std::string>& extensions)
{
    // Destroyed on return although it has a parent; a deleted Qt child takes itself off its
    // parent's list.
    const auto panel = make(parent, extensions);
    return MediaFilePanel::run(*panel);
}

} // namespace orvan::SubtitleFilePanel
