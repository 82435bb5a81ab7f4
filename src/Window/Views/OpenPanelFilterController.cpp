/*
 * Turns the desktop's MIME database and the declared extensions into one name filter for the
 * dialog, and swaps it for a match-all filter while the box is ticked. The pattern list is settled
 * at construction, so a toggle chooses between two ready filters. The dialog and the accessory
 * widget are held by QPointer, as either may be destroyed before the controller.
 */
#include "Window/Views/OpenPanelFilterController.hpp"

#include "Window/Views/FilePanelAccessoryLayout.hpp"

#include <QCheckBox>
#include <QFileDialog>
#include <QMimeDatabase>

namespace orvan {

namespace {

const QString allFilesFilter = QStringLiteral("All Files (*)");

void appendOnce(QStringList& list, const QString& pattern)
{
    // Several MIME types can share a glob; the first one seen keeps its place in the order.
    if (!list.contains(pattern))
        list << pattern;
}

const QStringList& desktopMediaPatterns()
{
    // The database is walked on the first call and the result kept for the life of the process.
    static const QStringList patterns = [] {
        QStringList list;
        for (const QMimeType& type : QMimeDatabase().allMimeTypes()) {
            if (!type.name().startsWith(QLatin1String("video/")) && !type.name().startsWith(QLatin1String("audio/")))
                continue;
            for (const QString& glob : type.globPatterns())
                appendOnce(list, glob);
        }
        return list;
    }();
    return patterns;
}

} // namespace

QStringList OpenPanelFilterController::mediaPatterns(const std::vector<std::string>& declaredMediaExtensions)
{
    // A copy, so that the declared extensions do not end up in the shared static list.
    QStringList list = desktopMediaPatterns();
    // Extensions come without their dot: "mkv" becomes "*.mkv", while ".mkv" would become
    // "*..mkv".
    for (const auto& extension : declaredMediaExtensions)
        appendOnce(list, QStringLiteral("*.") + QString::fromStdString(extension));
    return list;
}

const QStringList& OpenPanelFilterController::subtitlePatterns()
{
    static const QStringList patterns = [] {
        QStringList list;
        const QMimeDatabase types;
        for (const char* extension : { "srt", "ass", "ssa", "vtt", "sub", "smi", "sami" }) {
            const QString pattern = QStringLiteral("*.") + QLatin1String(extension);
            // The lookup goes by name, so "file.srt" need not exist; an extension without a type
            // gives an empty list.
            if (!types.mimeTypesForFileName(QStringLiteral("file.") + QLatin1String(extension)).isEmpty())
                list << pattern;
        }
        return list;
    }();
    return patterns;
}

OpenPanelFilterController::OpenPanelFilterController(
    QFileDialog& panel, bool includesSubtitles, const std::vector<std::string>& declaredMediaExtensions)
    : panel_(&panel)
    , accessoryView_(new QWidget())
    , allowAllFilesButton_(new QCheckBox(QStringLiteral("Allow All Files")))
    , includesSubtitles_(includesSubtitles)
    , patterns_(mediaPatterns(declaredMediaExtensions))
{
    if (includesSubtitles_)
        patterns_ << subtitlePatterns();
    panel.setNameFilters(filters());
    QObject::connect(allowAllFilesButton_, &QCheckBox::toggled, this, [this] { toggleAllFiles(); });
    FilePanelAccessoryLayout::install(*allowAllFilesButton_, *accessoryView_);
}

OpenPanelFilterController::~OpenPanelFilterController()
{
    // Once the accessory has a parent, that parent deletes it; here it is deleted only if it was
    // never placed.
    if (accessoryView_ && !accessoryView_->parent())
        delete accessoryView_.data();
}

QStringList OpenPanelFilterController::filters() const
{
    const QString title = includesSubtitles_ ? QStringLiteral("Media and Subtitles") : QStringLiteral("Media");
    // Qt reads the patterns from between the parentheses, split at spaces, as in "Media (*.mp4
    // *.mkv)".
    return { title + QStringLiteral(" (") + patterns_.join(QLatin1Char(' ')) + QLatin1Char(')') };
}

void OpenPanelFilterController::matchPanelHorizontalMargins()
{
    if (panel_ && accessoryView_)
        FilePanelAccessoryLayout::matchPanelHorizontalMargins(*panel_, *allowAllFilesButton_, *accessoryView_);
}

void OpenPanelFilterController::toggleAllFiles()
{
    if (!panel_)
        return;
    panel_->setNameFilters(allowAllFilesButton_->isChecked() ? QStringList { allFilesFilter } : filters());
}

} // namespace orvan
