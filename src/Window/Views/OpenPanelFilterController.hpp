#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <string>
#include <vector>

class QCheckBox;
class QFileDialog;
class QWidget;

namespace orvan {

// The Open panel's filter: media files, and subtitle files too when asked,
// with an "Allow All Files" box below the panel's controls that lifts it.
// Lives as long as the panel is shown. Main thread only.
class OpenPanelFilterController final : public QObject {
public:
    // The media the desktop knows as video or audio, and the extensions the
    // program declares as media besides (some of its types are filed
    // elsewhere by the desktop).
    OpenPanelFilterController(
        QFileDialog& panel, bool includesSubtitles, const std::vector<std::string>& declaredMediaExtensions);
    ~OpenPanelFilterController() override;

    QWidget* accessoryView() const { return accessoryView_.data(); }
    QCheckBox* allowAllFilesButton() const { return allowAllFilesButton_; }
    bool includesSubtitles() const { return includesSubtitles_; }

    // Lines the box up with the panel's margins; nothing once it is gone.
    void matchPanelHorizontalMargins();
    void toggleAllFiles();

    // "*.ext" patterns: every type under video/ and audio/, then the
    // declared extensions, each once.
    static QStringList mediaPatterns(const std::vector<std::string>& declaredMediaExtensions);
    // "*.srt", "*.ass", ... for the subtitle extensions the desktop has a
    // type for.
    static const QStringList& subtitlePatterns();

private:
    QStringList filters() const;

    QPointer<QFileDialog> panel_;
    QPointer<QWidget> accessoryView_;
    QCheckBox* allowAllFilesButton_;
    bool includesSubtitles_;
    QStringList patterns_;
};

} // namespace orvan
