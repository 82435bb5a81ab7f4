/*
 * Runs an export from the frame request to the written file. exportFrame() asks the playback for
 * its picture, the callback checks that the export and its media still stand, and presentPanel()
 * runs the modal panel and passes the choice to FrameExporter. isExporting_ ties the steps
 * together: it is raised at the request, and a step that finds it lowered treats the export as
 * cancelled. Folder, format and quality are remembered only after a successful write.
 */
#include "Media/Export/FrameExportCoordinator.hpp"

#include "Media/Export/FrameExportAccessoryController.hpp"
#include "Media/Export/FrameExporter.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Views/FilePanelAccessoryLayout.hpp"
#include "Window/Views/WarningAlert.hpp"

#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMimeDatabase>
#include <QTimer>

#include <cmath>
#include <cstdio>

namespace orvan {

namespace {

QString text(std::string_view view) { return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size())); }

// The panel's filter for one format, as the desktop's types name it.
QString nameFilter(FrameExportFormat format)
{
    // A type the desktop doesn't know, or one without patterns, falls back to a filter built from
    // the format's title and extension.
    const QMimeType type = QMimeDatabase().mimeTypeForName(text(contentType(format)));
    if (type.isValid() && !type.filterString().isEmpty())
        return type.filterString();
    return text(title(format)) + QStringLiteral(" (*.") + text(filenameExtension(format)) + QLatin1Char(')');
}

void restrictTo(QFileDialog& panel, FrameExportFormat format)
{
    panel.setNameFilter(nameFilter(format));
    panel.setDefaultSuffix(text(filenameExtension(format)));
}

// The name the user typed, as the panel holds it.
QString typedName(QFileDialog& panel)
{
    const QStringList files = panel.selectedFiles();
    return files.isEmpty() ? QString() : QFileInfo(files.first()).fileName();
}

} // namespace

FrameExportServices FrameExportServices::system(PlayerWindowController& player)
{
    return {
        .sharedPlayback = [&player](PlaybackControlling& playback) -> std::shared_ptr<PlaybackControlling> {
            // A plain reference carries no ownership, so the window's shared pointer is handed out
            // only when it points at this very object.
            const auto& current = player.playback();
            return current.get() == &playback ? current : nullptr;
        },
        .runPanel = [](QFileDialog& panel) { return panel.exec() == QDialog::Accepted; },
        .alert = showWarningAlert,
    };
}

FrameExportCoordinator::FrameExportCoordinator(PersistenceStore& persistence, FrameExportServices services)
    : persistence_(persistence)
    , services_(std::move(services))
{
}

FrameExportCoordinator::~FrameExportCoordinator() = default;

std::unique_ptr<FrameExportCoordinating> FrameExportCoordinator::make(PlayerWindowController& player)
{
    return std::make_unique<FrameExportCoordinator>(player.persistence(), FrameExportServices::system(player));
}

void FrameExportCoordinator::exportFrame(PlaybackControlling& playback, double position, QWidget* window)
{
    const PlaybackState state = playback.state();
    if (!state.hasVideo() || isExporting_)
        return;
    const std::filesystem::path mediaURL = *state.url;
    // Raised before the request, because the callback drops its frame when the flag is down, even
    // if it were called at once.
    isExporting_ = true;
    // Weak, so waiting for a frame doesn't keep a closed playback alive. If it stays empty, the
    // callback can't lock it and the export ends without a panel.
    std::weak_ptr<PlaybackControlling> weakPlayback;
    if (services_.sharedPlayback)
        weakPlayback = services_.sharedPlayback(playback);
    playback.copyCurrentVideoFrame([weak = std::weak_ptr<FrameExportCoordinator*>(self_), weakPlayback, mediaURL,
                                       position, window = QPointer<QWidget>(window)](std::optional<QImage> image) {
        const auto self = weak.lock();
        if (!self)
            return;
        FrameExportCoordinator& coordinator = **self;
        if (!coordinator.isExporting_)
            return;
        const auto playback = weakPlayback.lock();
        // Once other media is open, the frame no longer belongs to the name and folder taken at
        // the request, so the export ends without an alert.
        if (!playback || playback->state().url != mediaURL) {
            coordinator.isExporting_ = false;
            return;
        }
        if (!image || image->isNull()) {
            coordinator.isExporting_ = false;
            if (coordinator.services_.alert)
                coordinator.services_.alert(window.data(), failureMessage, frameMissingText);
            return;
        }
        coordinator.presentPanel(*image, mediaURL, position, window.data());
    });
}

void FrameExportCoordinator::cancel()
{
    // Lowered before the panel is rejected: reject() ends the modal run, and presentPanel() then
    // reads the flag to learn of the cancel. With no panel yet, the lowered flag alone stops the
    // frame callback.
    isExporting_ = false;
    if (QFileDialog* panel = panel_.data()) {
        panel_.clear();
        panel->reject();
    }
}

void FrameExportCoordinator::presentPanel(
    const QImage& image, const std::filesystem::path& mediaURL, double position, QWidget* window)
{
    QFileDialog panel(window, QStringLiteral("Export Frame"));
    // Qt's own dialog is a widget that can hold the accessory row, which a native panel is not.
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Export"));
    panel_ = &panel;

    // Declared after the panel and so destroyed before it, while a view the panel has taken still
    // has its parent; the accessory's destructor then leaves the view to the panel.
    FrameExportAccessoryController accessory(persistence_.frameExportFormat(), persistence_.frameExportJPEGQuality());
    const std::filesystem::path folder = directoryURL_.value_or(mediaURL.parent_path());
    panel.setDirectory(QString::fromStdString(folder.string()));
    FilePanelAccessoryLayout::attach(panel, *accessory.view());
    accessory.matchPanelHorizontalMargins(panel);
    restrictTo(panel, accessory.format());
    panel.selectFile(QString::fromStdString(filename(mediaURL, position, accessory.format())));

    QPointer<QFileDialog> weakPanel(&panel);
    accessory.onFormatChanged = [weakPanel](FrameExportFormat format) {
        if (!weakPanel)
            return;
        // Taken before restrictTo() touches the panel, so the new name starts from what the user
        // left there.
        const QString name = typedName(*weakPanel);
        restrictTo(*weakPanel, format);
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // "shot.png" gives "shot", while a name such as ".shot" has its only dot at 0 and stays
        // whole.
        const QString base = dot > 0 ? name.left(dot) : name;
        weakPanel->selectFile(base + QLatin1Char('.') + text(filenameExtension(format)));
    };
    // Once more when the panel is on screen and has laid itself out.
    QTimer::singleShot(0, &panel, [weakPanel, &accessory] {
        if (weakPanel)
            accessory.matchPanelHorizontalMargins(*weakPanel);
    });

    const bool accepted = services_.runPanel && services_.runPanel(panel);
    // Has to be read before the next line lowers the flag, or a cancel during the modal run would
    // look like any other end.
    const bool wasCancelled = !isExporting_;
    isExporting_ = false;
    // From here cancel() no longer finds a panel to reject.
    panel_.clear();
    const QStringList files = panel.selectedFiles();
    if (!accepted || wasCancelled || files.isEmpty() || files.first().isEmpty())
        return;

    const FrameExportFormat format = accessory.format();
    const FrameExportJPEGQuality quality = accessory.jpegQuality();
    QString chosen = files.first();
    // The format's suffix when the user typed none.
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += QLatin1Char('.') + text(filenameExtension(format));
    const std::filesystem::path target = chosen.toStdString();
    if (const auto failure = FrameExporter::write(image, target, format, quality)) {
        if (services_.alert)
            services_.alert(window, failureMessage, *failure);
        return;
    }
    // Reached only after the file was written, so a failed or cancelled export leaves the folder
    // and the saved choices alone. The folder holds until setDirectoryURL() replaces it.
    directoryURL_ = target.parent_path();
    persistence_.setFrameExportFormat(format);
    persistence_.setFrameExportJPEGQuality(quality);
}

std::string FrameExportCoordinator::filename(
    const std::filesystem::path& mediaURL, double position, FrameExportFormat format)
{
    // Whole seconds that fit the integer; anything else names the start.
    constexpr double limit = 9.0e15;
    long long s = 0;
    // NaN, infinity and values past the limit must not reach the cast, which is undefined for what
    // the integer can't hold.
    if (std::isfinite(position) && position > 0 && position < limit)
        s = static_cast<long long>(std::floor(position));
    char time[64];
    // 3725.9 is floored to 3725 and gives 01-02-05. Hours don't wrap at a day: 360000 gives
    // 100-00-00.
    std::snprintf(time, sizeof time, "%02lld-%02lld-%02lld", s / 3600, (s / 60) % 60, s % 60);
    return mediaURL.stem().string() + " \u2014 " + time + "." + std::string(filenameExtension(format));
}

} // namespace orvan
