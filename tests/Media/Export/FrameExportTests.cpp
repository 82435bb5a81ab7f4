/*
 * Checks the export of the current video frame, from the proposed file name to the file on disk.
 * The name, the row of format and quality controls and the writer are tested on their own first.
 * The flow tests then run a real coordinator and store against a playback that holds back its
 * frame, and against services that stand in for the running of the panel and the alert. An export
 * starts with a frame request, goes on when the test delivers the frame, and runs the panel, the
 * write and any alert before that delivery returns. Tests can therefore change the media or cancel
 * between request and delivery.
 */
#include "FakePlaybackControlling.hpp"
#include "Media/Export/FrameExportAccessoryController.hpp"
#include "Media/Export/FrameExportCoordinator.hpp"
#include "Media/Export/FrameExporter.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "TemporaryFolder.hpp"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvan {
namespace {

using test::TemporaryFolder;

TEST(FrameExportName, MediaNameAndTimeRoundedDown)
{
    struct Case {
        const char* media;
        double position;
        FrameExportFormat format;
        const char* name;
    };
    // The position is cut to whole seconds: 3725.9 becomes 3725, which is 1 h, 2 min and 5 s.
    // Hours do not wrap at 24 or 100, so 360000 s gives 100-00-00. Negative and non-finite
    // positions, and 1e300, which is finite but far beyond any integer type, all give 00-00-00.
    // Only the last extension is dropped from the media name, so a.b.mkv keeps a.b.
    const Case cases[] = {
        { "/m/Holiday Clip.mov", 3725.9, FrameExportFormat::jpeg, "Holiday Clip \u2014 01-02-05.jpg" },
        { "/m/a.mkv", -0.4, FrameExportFormat::jpeg, "a \u2014 00-00-00.jpg" },
        { "/m/a.mkv", 59.99, FrameExportFormat::png, "a \u2014 00-00-59.png" },
        { "/m/a.mkv", 360000, FrameExportFormat::jpeg, "a \u2014 100-00-00.jpg" },
        { "/m/a.b.mkv", 0, FrameExportFormat::jpeg, "a.b \u2014 00-00-00.jpg" },
        { "/m/a.mkv", std::nan(""), FrameExportFormat::jpeg, "a \u2014 00-00-00.jpg" },
        { "/m/a.mkv", std::numeric_limits<double>::infinity(), FrameExportFormat::jpeg, "a \u2014 00-00-00.jpg" },
        { "/m/a.mkv", 1e300, FrameExportFormat::jpeg, "a \u2014 00-00-00.jpg" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameExportCoordinator::filename(c.media, c.position, c.format), c.name) << c.position;
}

TEST(FrameExportAccessory, FormatHidesQualityAndPreselectsStoredValues)
{
    FrameExportAccessoryController low(FrameExportFormat::jpeg, FrameExportJPEGQuality::low);
    EXPECT_EQ(low.qualityButton()->currentText(), "Low");
    EXPECT_FALSE(low.qualityButton()->isHidden());

    // The quality controls are hidden for PNG, yet the accessory still reports the quality it was
    // given, so switching back to JPEG does not lose it.
    FrameExportAccessoryController png(FrameExportFormat::png, FrameExportJPEGQuality::high);
    EXPECT_EQ(png.formatButton()->currentText(), "PNG");
    EXPECT_TRUE(png.qualityButton()->isHidden());
    EXPECT_TRUE(png.qualityLabel()->isHidden());
    EXPECT_EQ(png.jpegQuality(), FrameExportJPEGQuality::high);

    std::vector<FrameExportFormat> changes;
    png.onFormatChanged = [&](FrameExportFormat format) { changes.push_back(format); };
    // Setting the index from code does not emit the combo box's activated signal, which stands for
    // a user's choice, so the handler is called by hand. The list must hold exactly one change, so
    // a second report would fail.
    png.formatButton()->setCurrentIndex(0);
    png.formatSelectionChanged();
    EXPECT_FALSE(png.qualityButton()->isHidden());
    EXPECT_EQ(changes, std::vector { FrameExportFormat::jpeg });
}

// The row's spacing read from the laid-out widgets: 8 between neighbours,
// 16 after the format pop-up; the row inset by the fallback margins.
TEST(FrameExportAccessory, RowGeometry)
{
    for (const FrameExportFormat format : allFrameExportFormats) {
        FrameExportAccessoryController accessory(format, FrameExportJPEGQuality::high);
        QWidget* view = accessory.view();
        view->show();
        // The layout settles while events are processed; the positions read below depend on it.
        QApplication::processEvents();
        QWidget* stack = accessory.contentStack();
        EXPECT_EQ(stack->x(), 20);
        EXPECT_EQ(stack->y(), 6);
        // The margins count on both sides: 2 × 20 across and 2 × 6 down.
        EXPECT_EQ(view->width(), stack->width() + 40);
        EXPECT_EQ(view->height(), stack->height() + 12);
        // Taken by position, so the format label has to stay the first label among the stack's
        // children.
        auto* formatLabel = stack->findChildren<QLabel*>().at(0);
        const QComboBox* formatButton = accessory.formatButton();
        EXPECT_EQ(formatButton->x() - (formatLabel->x() + formatLabel->width()), 8);
        if (format == FrameExportFormat::jpeg) {
            EXPECT_EQ(accessory.qualityLabel()->x() - (formatButton->x() + formatButton->width()), 16);
            EXPECT_EQ(accessory.qualityButton()->x() - (accessory.qualityLabel()->x() + accessory.qualityLabel()->width()), 8);
        } else {
            EXPECT_FALSE(accessory.qualityButton()->isVisible());
        }
        // The picture is saved for a person to look at; no check reads it back.
        const auto saved = std::filesystem::path(ORVAN_TEST_OUTPUT_DIR) / "frame-export";
        std::filesystem::create_directories(saved);
        view->grab().save(QString::fromStdString((saved / ("row-" + std::string(rawValue(format)) + ".png")).string()));
    }
}

QImage testFrame()
{
    // Red grows by 4 per column up to 252 and green by 7 per row up to 245, so neither wraps and
    // no two pixels are alike. A shifted, flipped or cropped copy therefore compares unequal.
    // RGB32 has no alpha, which is why images read back are converted to it before the comparison.
    QImage image(64, 36, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 7, (x + y) % 256));
    return image;
}

// The writer returns an error text on failure and nothing on success, so ASSERT_FALSE means that
// the file was written.
TEST(FrameExporterWrite, WritesWholeFilesAndKeepsTheOldOneOnFailure)
{
    TemporaryFolder folder;
    const QImage frame = testFrame();
    ASSERT_FALSE(FrameExporter::write(frame, folder / "f.png", FrameExportFormat::png, FrameExportJPEGQuality::high));
    // PNG is lossless, so the pixels must match exactly. The JPEG files below are checked by
    // format, dimensions and file size instead.
    EXPECT_EQ(QImage(QString::fromStdString((folder / "f.png").string())).convertToFormat(QImage::Format_RGB32), frame);

    // Starting at -1 lets the first quality pass. The loop needs the qualities listed from lowest
    // to highest, since each file must be larger than the one before. All of them go to the same
    // name, which also shows that an existing file is replaced.
    qint64 previous = -1;
    for (const FrameExportJPEGQuality quality : allFrameExportJPEGQualities) {
        ASSERT_FALSE(FrameExporter::write(frame, folder / "f.jpg", FrameExportFormat::jpeg, quality));
        QImageReader reader(QString::fromStdString((folder / "f.jpg").string()));
        EXPECT_EQ(reader.format(), "jpeg");
        EXPECT_EQ(reader.size(), frame.size());
        const qint64 size = QFileInfo(reader.fileName()).size();
        EXPECT_GT(size, previous) << "quality " << rawValue(quality);
        previous = size;
    }

    const std::string old = folder.content("f.png");
    // A null image cannot be encoded. The failure must leave the bytes of the earlier f.png
    // untouched.
    const auto failure = FrameExporter::write(QImage(), folder / "f.png", FrameExportFormat::png, FrameExportJPEGQuality::high);
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->empty());
    EXPECT_EQ(folder.content("f.png"), old);
    EXPECT_TRUE(FrameExporter::write(frame, folder / "missing" / "f.png", FrameExportFormat::png, FrameExportJPEGQuality::high));
    // Just f.png and f.jpg remain: the failed writes left no partial file behind and did not
    // create the missing folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
}

// A playback whose frame arrives when the test hands it over.
class FramePlayback final : public test::FakePlaybackControlling {
public:
    void copyCurrentVideoFrame(VideoFrameCompletion completion) override { pending = std::move(completion); }
    // Needs a pending request. The completion is moved out and the member cleared before the call,
    // because the completion runs the rest of the export, panel included. A test can then look at
    // pending from inside the panel and see whether another frame was asked for; clearing it
    // afterwards would also wipe out such a request.
    void deliver(std::optional<QImage> image)
    {
        auto completion = std::move(pending);
        pending = nullptr;
        completion(std::move(image));
    }
    VideoFrameCompletion pending;
};

// What one run of the panel proposed, taken before the test's answer changes anything in it.
struct PanelVisit {
    QString directory;
    QString name;
    QString filter;
    // The panel as shown, for review.
    QImage panel;
};

class FrameExportFlow : public ::testing::Test {
protected:
    FrameExportFlow()
    {
        playback->values.state = PlaybackState { .url = folder.file("media/Clip.mkv"), .mediaKind = MediaKind::video };
    }

    FrameExportServices services()
    {
        // The argument is ignored and the fixture's own playback is returned, so the coordinator
        // shares ownership of the object the test is driving.
        return {
            .sharedPlayback = [this](PlaybackControlling&) -> std::shared_ptr<PlaybackControlling> { return playback; },
            .runPanel =
                [this](QFileDialog& panel) {
                    // The panel is shown and its events processed first, so that the grabbed
                    // picture has its layout. No modal loop is started, so a test cannot hang
                    // here.
                    panel.resize(760, 520);
                    panel.show();
                    QApplication::processEvents();
                    visits.push_back({ panel.directory().absolutePath(), QFileInfo(panel.selectedFiles().value(0)).fileName(),
                        panel.selectedNameFilter(), panel.grab().toImage() });
                    panel.hide();
                    // Without an answer the panel counts as cancelled. Tests that want to see just
                    // what the panel proposes set answer to nullptr.
                    return answer ? answer(panel) : false;
                },
            .alert = [this](QWidget*, const std::string& message,
                         const std::string& informative) { alerts.push_back(message + " / " + informative); },
        };
    }

    // Runs an export up to its answer.
    void exportWithFrame(std::optional<QImage> image = testFrame(), double position = 2.0)
    {
        // The request must have reached the playback before a frame can be delivered. When
        // deliver() returns, visits, alerts and the store can be checked without waiting.
        coordinator.exportFrame(*playback, position, nullptr);
        ASSERT_TRUE(playback->pending);
        playback->deliver(std::move(image));
    }

    // Chooses the file and accepts the panel. The file name may come without an extension.
    static bool saveAs(QFileDialog& panel, const std::filesystem::path& file)
    {
        panel.selectFile(QString::fromStdString(file.string()));
        return true;
    }

    TemporaryFolder folder;
    std::shared_ptr<FramePlayback> playback = std::make_shared<FramePlayback>();
    PersistenceStore store { { folder / "settings.conf", folder / "states" } };
    std::vector<PanelVisit> visits;
    std::vector<std::string> alerts;
    std::function<bool(QFileDialog&)> answer;
    // Declared last because it is built from the store and from services that capture this. It is
    // also destroyed first, while everything those services use still exists.
    FrameExportCoordinator coordinator { store, services() };
};

TEST_F(FrameExportFlow, IgnoresAudioAndASecondExport)
{
    playback->values.state.mediaKind = MediaKind::audio;
    coordinator.exportFrame(*playback, 1, nullptr);
    EXPECT_FALSE(playback->pending);
    EXPECT_FALSE(coordinator.isExporting());

    playback->values.state.mediaKind = MediaKind::video;
    // Runs while the first export is waiting in its panel. The second call must return without
    // asking for a frame, so pending stays empty, and the single visit counted below shows that it
    // opened no panel either.
    answer = [&](QFileDialog&) {
        EXPECT_TRUE(coordinator.isExporting());
        coordinator.exportFrame(*playback, 1, nullptr);
        EXPECT_FALSE(playback->pending);
        return false;
    };
    exportWithFrame();
    EXPECT_EQ(visits.size(), 1u);
    EXPECT_FALSE(coordinator.isExporting());
}

TEST_F(FrameExportFlow, ReplacedMediaEndsWithoutPanelAndTheNextExportWorks)
{
    coordinator.exportFrame(*playback, 1, nullptr);
    // The media changes between the request and the frame, so the frame belongs to a file that is
    // no longer open. The export has to end there and clear its state, or the next one would be
    // refused as a second export.
    playback->values.state.url = folder.file("media/Other.mkv");
    playback->deliver(testFrame());
    EXPECT_TRUE(visits.empty());
    EXPECT_FALSE(coordinator.isExporting());
    exportWithFrame();
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visits[0].name, "Other \u2014 00-00-02.jpg");

    coordinator.exportFrame(*playback, 1, nullptr);
    // A frame that arrives after cancel() is dropped, so the visit count stays at 1.
    coordinator.cancel();
    playback->deliver(testFrame());
    EXPECT_EQ(visits.size(), 1u);
}

TEST_F(FrameExportFlow, MissingFrameAlerts)
{
    // The playback answers, but without an image. The export ends with an alert before any panel
    // is run.
    exportWithFrame(std::nullopt);
    EXPECT_TRUE(visits.empty());
    EXPECT_EQ(alerts, std::vector<std::string> { "The frame could not be exported. / The current video frame is not available yet." });
    EXPECT_FALSE(coordinator.isExporting());
}

TEST_F(FrameExportFlow, FoldersAndRememberedChoices)
{
    const QString mediaFolder = QString::fromStdString((folder / "media").string());
    // With no answer set, this run is cancelled. It shows the defaults: the folder of the media
    // file and the JPEG extension.
    exportWithFrame();
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visits[0].directory, mediaFolder);
    const auto saved = std::filesystem::path(ORVAN_TEST_OUTPUT_DIR) / "frame-export";
    std::filesystem::create_directories(saved);
    EXPECT_TRUE(visits[0].panel.save(QString::fromStdString((saved / "save-panel.png").string())));
    EXPECT_EQ(visits[0].name, "Clip \u2014 00-00-02.jpg");
    // Cancelled with PNG chosen: nothing stored, the same folder next time.
    answer = [](QFileDialog& panel) {
        panel.findChild<QComboBox*>("formatButton")->setCurrentIndex(1);
        return false;
    };
    exportWithFrame();
    EXPECT_EQ(store.frameExportFormat(), FrameExportFormat::jpeg);
    answer = nullptr;
    exportWithFrame();
    EXPECT_EQ(visits.back().directory, mediaFolder);

    // PNG into another folder: stored with the hidden quality; the next
    // panel opens there until another file opens.
    std::filesystem::create_directories(folder / "elsewhere");
    // Low is stored beforehand so that the check after the PNG export can tell a kept quality from
    // one reset to another value.
    store.setFrameExportJPEGQuality(FrameExportJPEGQuality::low);
    answer = [&](QFileDialog& panel) {
        auto* format = panel.findChild<QComboBox*>("formatButton");
        format->setCurrentIndex(1);
        // Emitted by hand because setCurrentIndex does not emit it. The name and filter checks
        // below expect the panel to have followed the change from .jpg to .png.
        emit format->activated(1);
        EXPECT_EQ(QFileInfo(panel.selectedFiles().value(0)).fileName(), "Clip \u2014 00-00-02.png");
        EXPECT_TRUE(panel.selectedNameFilter().contains("*.png"));
        EXPECT_FALSE(panel.selectedNameFilter().contains("*.jpg"));
        EXPECT_TRUE(panel.findChild<QComboBox*>("qualityButton")->isHidden());
        // The name is given without an extension; the file is expected as shot.png, from the
        // chosen format.
        return saveAs(panel, folder / "elsewhere" / "shot");
    };
    exportWithFrame();
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(QImage(QString::fromStdString((folder / "elsewhere" / "shot.png").string())).convertToFormat(QImage::Format_RGB32),
        testFrame());
    EXPECT_EQ(store.frameExportFormat(), FrameExportFormat::png);
    EXPECT_EQ(store.frameExportJPEGQuality(), FrameExportJPEGQuality::low);
    answer = nullptr;
    // Cancelled again, but the panel now starts from what the successful export left behind: its
    // folder and the PNG format.
    exportWithFrame();
    EXPECT_EQ(visits.back().directory, QString::fromStdString((folder / "elsewhere").string()));
    EXPECT_EQ(visits.back().name, "Clip \u2014 00-00-02.png");
    // Setting the folder replaces the one remembered from the last export.
    coordinator.setDirectoryURL(folder / "media");
    exportWithFrame();
    EXPECT_EQ(visits.back().directory, mediaFolder);
}

TEST_F(FrameExportFlow, WriteFailureAlertsAndRemembersNothing)
{
    // The folder gone does not exist, so the panel is accepted and the write then fails.
    answer = [&](QFileDialog& panel) { return saveAs(panel, folder / "gone" / "shot.png"); };
    store.setFrameExportFormat(FrameExportFormat::jpeg);
    exportWithFrame();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alerts[0].starts_with("The frame could not be exported. / "));
    // Longer than the fixed prefix, so the alert also gives a reason, whatever its wording.
    EXPECT_GT(alerts[0].size(), std::string("The frame could not be exported. / ").size());
    // The folder is remembered after a successful write, so a failed one must leave it unset. The
    // export must not create the missing folder either.
    EXPECT_FALSE(coordinator.directoryURL());
    EXPECT_FALSE(std::filesystem::exists(folder / "gone"));
}

} // namespace
} // namespace orvan
