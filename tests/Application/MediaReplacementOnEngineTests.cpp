// Opening a file over another in the program's own window, on the real
// engine and the X server, read back from the screen: a sampler on an X
// connection of its own watches the picture through the whole replacement
// and never sees anything but one clip or the other; a paused open at a
// saved position shows that frame; a file that cannot be played leaves the
// playing one playing.
#include "Application/PlaybackComposition.hpp"
#include "Diagnostics/Analysis/TraceCheck/PlaybackTraceCheckCommand.hpp"
#include "MainLoop.hpp"
#include "Media/Opening/MediaReplacementCoordinating.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "PictureSampler.hpp"
#include "Platform/Log.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "RecordingCoordinators.hpp"
#include "TemporaryFolder.hpp"
#include "TestMedia.hpp"
#include "TraceCapture.hpp"

#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

namespace orvan {
namespace {

using test::runMainUntil;
using test::TestMedia;
using Clock = test::SamplerClock;
using test::Clip;
using test::PictureSampler;
using test::Sample;

// These tests run the player window controller on a real display and judge a file replacement by
// the pixels on the screen. make() builds the controller and must come first, because the
// controller is null until then; playA() then shows the window and waits for the first clip to
// move. Clips carry their frame number as a row of light and dark cells, which shownFrame() turns
// back into a number. The window rectangle is shared state: the probe positions in shownFrame()
// and picture() hold only for its size and place.
class MediaReplacementOnEngine : public ::testing::Test {
protected:
    MediaReplacementOnEngine()
    {
        Log::setSinkForTesting([](std::string_view) {});
    }
    ~MediaReplacementOnEngine() override
    {
        // A test that failed before make() has no controller. The sink is restored last, so what
        // the controller logs while closing is still swallowed.
        if (controller)
            controller->prepareForTermination();
        controller.reset();
        Log::setSinkForTesting({});
    }

    void make()
    {
        PlayerWindowDependencies dependencies = PlaybackComposition::playerDependencies();
        // The store lives in this test's temporary folder, so positions and settings saved by one
        // test cannot steer the next.
        dependencies.persistence = std::make_shared<PersistenceStore>(
            PersistenceStore::Storage { folder.path() / "Orvan.conf", folder.path() / "MediaStates" });
        // An open error becomes a line in recording.log instead of a modal alert that would wait
        // for an answer.
        dependencies.openErrorPresenter = std::make_shared<test::RecordingErrorPresenter>(recording);
        // The window keeps its size for each file, so the probes stay on the
        // picture and its code row clear of the strip.
        dependencies.coordinators.geometry = PlayerCoordinatorFactory::standIns().geometry;
        controller = PlayerWindowController::create(std::move(dependencies));
        // The 16:9 picture between bars of 80 px, its code row well above
        // the strip.
        controller->playerWindow().setGeometry(window);
    }
    // A plays in the shown window.
    void playA()
    {
        controller->showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&controller->playerWindow()));
        controller->open(TestMedia::counter720p(), true, true);
        // Playing state alone does not prove a moving picture, so the frame on screen must also
        // pass 10, which is 0.4 s at 25 frames a second.
        ASSERT_TRUE(runMainUntil([&] { return controller->playback()->state().isPlaying() && shownFrame() > 10; }))
            << "A plays: " << shownFrame();
    }
    QImage screen() const
    {
        // Window id 0 means the whole screen, so this reads what is really displayed there.
        // Positions in the image count from the window's top left corner.
        return QGuiApplication::primaryScreen()->grabWindow(0, window.x(), window.y(), window.width(), window.height()).toImage();
    }
    // The frame code of the picture on the screen; -1 when it shows none.
    int shownFrame() const
    {
        const QImage shot = screen();
        int code = 0;
        for (int bit = 0; bit < TestMedia::codeBits; ++bit) {
            // The 1280 px clip is drawn 640 px wide, hence 0.5. Cells are 40 clip pixels wide and
            // are probed at their centres: bit 3 is read at x = (120 + 20) * 0.5 = 70 and y = 80 +
            // 350 = 430.
            const QColor cell = shot.pixelColor(static_cast<int>((bit * 40 + 20) * 0.5), static_cast<int>(80 + 700 * 0.5));
            // Neither clip's background comes near 170 in red or green. The leftmost cell is the
            // lowest bit: light cells 0 and 2 give 1 + 4 = 5.
            if (cell.red() > 170 && cell.green() > 170)
                code |= 1 << bit;
        }
        return code;
    }
    // The pictures are for a person to look at; no check reads them back.
    void keep(const QImage& shot, const std::string& name) const
    {
        const auto kept = std::filesystem::path(ORVAN_TEST_OUTPUT_DIR) / "media-replacement";
        std::filesystem::create_directories(kept);
        shot.save(QString::fromStdString((kept / name).string()));
    }
    // In screen coordinates, not the window's, because the sampler reads from the root window.
    QRectF picture() const { return QRectF(window.x(), window.y() + 80, 640, 360); }

    // A 640 px wide 16:9 picture is 360 px high, which leaves (520 - 360) / 2 = 80 px above and
    // below. A new size here means new numbers in shownFrame() and picture().
    const QRect window { 100, 80, 640, 520 };
    test::TemporaryFolder folder;
    test::Recording recording;
    std::shared_ptr<PlayerWindowController> controller;
};

TEST_F(MediaReplacementOnEngine, TheOldPictureStaysUntilTheNewOnesFirstPictureWithNothingBlankBetween)
{
    make();
    playA();
    keep(screen(), "1-a-playing.png");
    // Holding the pointer keeps the first playback alive, so a new one cannot reuse its address
    // and pass for it.
    const std::shared_ptr<PlaybackControlling> a = controller->playback();
    PictureSampler sampler(picture());
    // The condition is never true, so this just turns the main loop for 0.2 s while the sampler's
    // thread connects and starts reading.
    runMainUntil([] { return false; }, 0.2);
    const auto opened = Clock::now();
    controller->open(TestMedia::counter720pWarm(), false, false);
    // Both parts are needed: isTransitioning() is also false before a replacement has begun.
    ASSERT_TRUE(runMainUntil([&] { return controller->playback() != a && !controller->mediaReplacement().isTransitioning(); }))
        << "B commits";
    const auto committed = Clock::now();
    keep(screen(), "2-a-held-at-the-commit.png");
    runMainUntil([] { return false; }, 1.0);
    keep(screen(), "3-b-a-second-on.png");
    // stop() joins the sampling thread before it hands over the samples.
    const std::vector<Sample> samples = sampler.stop();

    std::vector<Sample> watched;
    for (const Sample& each : samples) {
        if (each.time >= opened && each.time <= committed + std::chrono::seconds(1))
            watched.push_back(each);
    }
    // This also catches a sampler that got no connection: with no samples the loop below would
    // pass unseen and back() would have nothing to return.
    ASSERT_GT(watched.size(), 50u) << "a sample every 5 ms or so";
    bool seenB = false;
    for (const Sample& each : watched) {
        const Clip clip = each.clip();
        ASSERT_NE(clip, Clip::neither) << "at " << std::chrono::duration<double>(each.time - opened).count()
                                       << " s after the open: " << each.describe();
        // The check comes before seenB is updated, so a, a, b, b passes and a, b, a fails at its
        // third sample.
        EXPECT_FALSE(seenB && clip == Clip::a) << "A came back after B";
        seenB = seenB || clip == Clip::b;
    }
    // Without a sample of B, firstB below would be the end iterator and must not be dereferenced.
    ASSERT_TRUE(seenB);
    const Sample& last = watched.back();
    EXPECT_EQ(last.clip(), Clip::b);
    const auto firstB = std::find_if(watched.begin(), watched.end(), [](const Sample& each) { return each.clip() == Clip::b; });
    EXPECT_GT(last.frame(), firstB->frame() + 10) << "B plays";
}

TEST_F(MediaReplacementOnEngine, APausedOpenAtASavedPositionShowsThatFrameOnceRevealed)
{
    test::TraceCapture trace;
    make();
    ASSERT_FALSE(controller->playerWindow().isVisible());
    // At 25 frames a second, 4.0 s is frame 4 * 25 = 100, the number awaited on the screen below.
    MediaReplacementBehavior behavior { .targetMediaState = SavedMediaState { .position = 4.0 }, .targetPaused = true };
    controller->mediaReplacement().beginOpen(TestMedia::counter720pWarm(), true, false, behavior);
    // Nothing here calls showWindow(): the replacement itself has to reveal the window.
    ASSERT_TRUE(runMainUntil([&] { return controller->playerWindow().isVisible(); }, 10))
        << "revealed; transitioning " << controller->mediaReplacement().isTransitioning() << " at "
        << controller->playback()->state().position;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&controller->playerWindow()));
    EXPECT_TRUE(runMainUntil([&] { return shownFrame() == 100; })) << "shows " << shownFrame();
    keep(screen(), "4-b-paused-at-4s.png");
    EXPECT_EQ(controller->playback()->userFacingPlaybackState(), UserFacingPlaybackState::paused);
    // A clip that was playing after all would move on by about 7 frames in this time.
    runMainUntil([] { return false; }, 0.3);
    EXPECT_EQ(shownFrame(), 100) << "it stays";
    EXPECT_EQ(trace.stop({ "media.windowRevealed" }).size(), 1u);
    std::ostringstream out;
    std::ostringstream err;
    const std::vector<std::string> arguments { trace.file().string() };
    EXPECT_EQ(PlaybackTraceCheckCommand::run(arguments, out, err), PlaybackTraceCheckCommand::exitClean)
        << out.str() << err.str();
}

TEST_F(MediaReplacementOnEngine, AFileThatCannotBePlayedLeavesThePlayingOnePlaying)
{
    make();
    playA();
    const std::shared_ptr<PlaybackControlling> a = controller->playback();
    // Emptied so that the wait below can end only on an entry made from here on.
    recording.log.clear();
    controller->open(TestMedia::junk(), false, false);
    ASSERT_TRUE(runMainUntil([&] { return !recording.log.empty(); })) << "the alert";
    EXPECT_EQ(recording.log, (test::Log { "openError junk.mp4: It is not a media file Orvan can read (unrecognized file format)." }));
    EXPECT_FALSE(controller->mediaReplacement().isTransitioning());
    // The same object, not merely another playback of the same clip.
    EXPECT_EQ(controller->playback(), a);
    const int before = shownFrame();
    EXPECT_TRUE(runMainUntil([&] { return shownFrame() > before + 10; }, 10)) << "A plays on from " << before;
    keep(screen(), "5-a-after-junk.png");
    // Counted again after the clip has played on, so a late second alert would show.
    EXPECT_EQ(recording.log.size(), 1u);
}

} // namespace
} // namespace orvan
