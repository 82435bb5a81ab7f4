// Export Frame from the player window on the real engine: the frame the
// window shows, written at each quality and as PNG, with the save panel
// answered by the test.
#include "Application/PlaybackComposition.hpp"
#include "DrawnFrameCode.hpp"
#include "MainLoop.hpp"
#include "Media/Export/FrameExportCoordinator.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "Platform/Log.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "PolicyOverride.hpp"
#include "RecordingCoordinators.hpp"
#include "Rendering/Views/MPVRenderView.hpp"
#include "TemporaryFolder.hpp"
#include "TestMedia.hpp"
#include "Window/Chrome/PlayerWindow.hpp"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QTest>

#include <gtest/gtest.h>

namespace orvan {
namespace {

using test::runMainUntil;
using test::TestMedia;

// Drives the frame export through the player's own command, with the save dialog and the alert
// swapped for callbacks. SetUp builds the controller around a coordinator with those two services;
// a test sets answer, calls exportFrame, and then reads the written file, the stored settings and
// the collected alerts. The clip is paused on a known frame before the first export, so each file
// can be checked against that frame.
class FrameExportOnPlayer : public test::WithPolicy {
protected:
    void SetUp() override
    {
        Log::setSinkForTesting([](std::string_view) {});
        PlayerWindowDependencies dependencies = PlaybackComposition::playerDependencies();
        dependencies.persistence = std::make_shared<PersistenceStore>(
            PersistenceStore::Storage { folder.path() / "Orvan.conf", folder.path() / "MediaStates" });
        dependencies.openErrorPresenter = std::make_shared<test::RecordingErrorPresenter>(recording);
        dependencies.coordinators.frameExport = [this](PlayerWindowController& player) {
            FrameExportServices services = FrameExportServices::system(player);
            // The panel goes to whatever answer holds at that moment, so a test can replace it
            // between exports. It has to be set before the first one: calling an empty
            // std::function throws.
            services.runPanel = [this](QFileDialog& panel) { return answer(panel); };
            services.alert = [this](QWidget*, const std::string& message, const std::string& informative) {
                alerts.push_back(message + " / " + informative);
            };
            return std::make_unique<FrameExportCoordinator>(player.persistence(), std::move(services));
        };
        controller = PlayerWindowController::create(std::move(dependencies));
    }

    void TearDown() override
    {
        // The controller is ended while the fixture is whole, because the services it was built
        // with call back into this object.
        controller->prepareForTermination();
        controller.reset();
        Log::setSinkForTesting({});
    }

    PlaybackControlling& playback() const { return *controller->playback(); }
    MPVRenderView& view() const { return dynamic_cast<MPVRenderView&>(*playback().videoView()); }
    // The 1280x720 picture fits a 640x480 view at half size, 640x360, which leaves bars of (480 -
    // 360) / 2 = 60 above and below; the rectangle holds for that view size only.
    int shownFrame() const { return test::drawnFrameCode(view().grabFramebuffer(), QRectF(0, 60, 640, 360)); }

    // Export Frame from the menu's command, waited for to its end.
    void exportFrame()
    {
        controller->perform({ "exportFrame:", std::monostate {}, {}, std::nullopt });
        EXPECT_TRUE(runMainUntil([&] { return !controller->frameExportCoordinator().isExporting(); }, 10));
    }

    test::TemporaryFolder folder;
    test::Recording recording;
    std::function<bool(QFileDialog&)> answer;
    std::vector<std::string> alerts;
    std::shared_ptr<PlayerWindowController> controller;
};

TEST_F(FrameExportOnPlayer, WritesThePausedFrameAtEveryQualityAndAsPNG)
{
    controller->playerWindow().setGeometry(100, 80, 640, 480);
    controller->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&controller->playerWindow()));
    controller->open(TestMedia::counter720p(), true, true);
    ASSERT_TRUE(runMainUntil([&] { return controller->hasSizedCurrentFile(); })) << "sized for the clip";
    // Opening sizes the window for the clip, so the geometry is set again once that is done; at
    // another size shownFrame would read the wrong area.
    controller->playerWindow().setGeometry(QRect(100, 80, 640, 480));
    ASSERT_TRUE(runMainUntil([&] { return view().size() == QSize(640, 480) && playback().state().isPlaying(); }));
    QWidget& keys = controller->rootView();
    QTest::keyClick(&keys, Qt::Key_Space);
    ASSERT_TRUE(runMainUntil([&] { return playback().state().isPaused; }));
    // A fifth of the 10 s clip: frame 50.
    QTest::keyClick(&keys, Qt::Key_2);
    ASSERT_TRUE(runMainUntil([&] { return shownFrame() == 50; }, 20)) << "shows " << shownFrame();

    const std::filesystem::path out = folder / "out";
    std::filesystem::create_directories(out);
    for (int index = 0; index < static_cast<int>(allFrameExportJPEGQualities.size()); ++index) {
        QString proposed;
        answer = [&](QFileDialog& panel) {
            proposed = QFileInfo(panel.selectedFiles().value(0)).fileName();
            panel.findChild<QComboBox*>("qualityButton")->setCurrentIndex(index);
            panel.selectFile(QString::fromStdString((out / ("q" + std::to_string(index) + ".jpg")).string()));
            return true;
        };
        exportFrame();
        // Frame 50 at 25 frames a second lies 2 s into the clip, which the name gives with
        // hyphens.
        EXPECT_EQ(proposed, "counter-720p25 \u2014 00-00-02.jpg");
        QImageReader reader(QString::fromStdString((out / ("q" + std::to_string(index) + ".jpg")).string()));
        EXPECT_EQ(reader.format(), "jpeg");
        const QImage written = reader.read();
        // The file has the clip's full size, not that of the window, and no bars, so the code is
        // read without a rectangle.
        EXPECT_EQ(written.size(), QSize(1280, 720)) << index;
        EXPECT_EQ(test::drawnFrameCode(written), 50) << "quality " << index;
        // The chosen row is stored as its quality: row 0 as 20, and 20 more for each row after it.
        EXPECT_EQ(rawValue(controller->persistence().frameExportJPEGQuality()), 20 * (index + 1));
    }

    answer = [&](QFileDialog& panel) {
        auto* format = panel.findChild<QComboBox*>("formatButton");
        format->setCurrentIndex(1);
        // QComboBox keeps activated for a choice made by the user and does not emit it from
        // setCurrentIndex, so the test emits it.
        emit format->activated(1);
        panel.selectFile(QString::fromStdString((out / "frame.png").string()));
        return true;
    };
    exportFrame();
    std::optional<QImage> copied;
    // PNG loses nothing, so the file can be compared pixel by pixel with a copy of the frame the
    // player is still paused on. An empty image leaves copied empty too, and the wait then runs
    // out.
    playback().copyCurrentVideoFrame([&](std::optional<QImage> image) { copied = std::move(image); });
    ASSERT_TRUE(runMainUntil([&] { return copied.has_value(); }, 10));
    const QImage png(QString::fromStdString((out / "frame.png").string()));
    ASSERT_EQ(png.size(), QSize(1280, 720));
    EXPECT_EQ(png.convertToFormat(QImage::Format_RGB32), copied->convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(controller->persistence().frameExportFormat(), FrameExportFormat::png);
    EXPECT_TRUE(alerts.empty());
}

} // namespace
} // namespace orvan
