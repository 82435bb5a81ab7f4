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
#include "Platform/Log.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "RecordingCoordinators.hpp"
#include "TemporaryFolder.hpp"
#include "TestMedia.hpp"
#include "TraceCapture.hpp"

#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace orvan {
namespace {

using test::runMainUntil;
using test::TestMedia;
using Clock = std::chrono::steady_clock;

struct Colour {
    int red = 0;
    int green = 0;
    int blue = 0;
    double distance(const Colour& other) const
    {
        return std::hypot(red - other.red, green - other.green, blue - other.blue);
    }
    bool isWhite() const { return red > 170 && green > 170 && blue > 170; }
};

// The two clips' backgrounds as drawn (0x203040 and 0x602818 through the
// video's colour conversion).
enum class Clip { a,
    b,
    neither };
Clip clipOf(const Colour& colour)
{
    if (colour.distance({ 0x20, 0x30, 0x40 }) < 24)
        return Clip::a;
    if (colour.distance({ 0x60, 0x28, 0x18 }) < 24)
        return Clip::b;
    return Clip::neither;
}

// What one sample of the picture showed: a clip, whole (both background
// probes and every code cell agree), with its frame code, or neither.
struct Sample {
    Clock::time_point time {};
    Colour upper {};
    Colour lower {};
    std::array<Colour, 12> cells {};

    Clip clip() const
    {
        const Clip shown = clipOf(upper);
        if (shown == Clip::neither || clipOf(lower) != shown)
            return Clip::neither;
        for (const Colour& cell : cells) {
            if (!cell.isWhite() && clipOf(cell) != shown)
                return Clip::neither;
        }
        return shown;
    }
    int frame() const
    {
        int code = 0;
        for (std::size_t bit = 0; bit < cells.size(); ++bit)
            code |= cells[bit].isWhite() ? 1 << bit : 0;
        return code;
    }
    std::string describe() const
    {
        std::ostringstream text;
        text << "upper " << upper.red << "," << upper.green << "," << upper.blue << " lower " << lower.red << ","
             << lower.green << "," << lower.blue << " frame " << frame();
        return text.str();
    }
};

// Reads small patches of the screen every 5 ms on an X connection and a
// thread of its own, so the main loop's turns do not pace it.
class PictureSampler {
public:
    // The picture of a 1280×720 clip at this place of the screen.
    explicit PictureSampler(QRectF picture)
        : picture_(picture)
        , thread_([this] { run(); })
    {
    }
    ~PictureSampler() { stop(); }
    std::vector<Sample> stop()
    {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
        return samples_;
    }

private:
    QPoint at(double x, double y) const
    {
        const double scale = picture_.width() / 1280;
        return QPoint(static_cast<int>(picture_.left() + x * scale), static_cast<int>(picture_.top() + y * scale));
    }
    void run()
    {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            return;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const auto read = [&](QPoint from, int width, int height) {
            std::vector<Colour> colours;
            auto* reply = xcb_get_image_reply(connection,
                xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<std::int16_t>(from.x()),
                    static_cast<std::int16_t>(from.y()), static_cast<std::uint16_t>(width),
                    static_cast<std::uint16_t>(height), ~0u),
                nullptr);
            if (!reply)
                return colours;
            const std::uint8_t* data = xcb_get_image_data(reply);
            for (int index = 0; index < width * height; ++index)
                colours.push_back({ data[index * 4 + 2], data[index * 4 + 1], data[index * 4] });
            std::free(reply);
            return colours;
        };
        // Clear of the frame number drawn at the top left, and the code row
        // along the bottom (cells of 40 clip pixels).
        const QPoint codeRow = at(0, 700);
        const int codeWidth = at(480, 700).x() - codeRow.x();
        while (!stopping_) {
            Sample sample;
            sample.time = Clock::now();
            // One moment of the screen: no drawing falls between the reads.
            xcb_grab_server(connection);
            const auto upper = read(at(1000, 200), 1, 1);
            const auto lower = read(at(1000, 620), 1, 1);
            const auto row = read(codeRow, codeWidth, 1);
            xcb_ungrab_server(connection);
            xcb_flush(connection);
            if (!upper.empty() && !lower.empty() && static_cast<int>(row.size()) == codeWidth) {
                sample.upper = upper[0];
                sample.lower = lower[0];
                for (int bit = 0; bit < 12; ++bit)
                    sample.cells[static_cast<std::size_t>(bit)]
                        = row[static_cast<std::size_t>(at(bit * 40 + 20, 700).x() - codeRow.x())];
                samples_.push_back(sample);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        xcb_disconnect(connection);
    }

    QRectF picture_;
    std::atomic<bool> stopping_ = false;
    std::vector<Sample> samples_;
    std::thread thread_;
};

class MediaReplacementOnEngine : public ::testing::Test {
protected:
    MediaReplacementOnEngine()
    {
        Log::setSinkForTesting([](std::string_view) {});
    }
    ~MediaReplacementOnEngine() override
    {
        if (controller)
            controller->prepareForTermination();
        controller.reset();
        Log::setSinkForTesting({});
    }

    void make()
    {
        PlayerWindowDependencies dependencies = PlaybackComposition::playerDependencies();
        dependencies.persistence = std::make_shared<PersistenceStore>(
            PersistenceStore::Storage { folder.path() / "Orvan.conf", folder.path() / "MediaStates" });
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
        ASSERT_TRUE(runMainUntil([&] { return controller->playback()->state().isPlaying() && shownFrame() > 10; }))
            << "A plays: " << shownFrame();
    }
    QImage screen() const
    {
        return QGuiApplication::primaryScreen()->grabWindow(0, window.x(), window.y(), window.width(), window.height()).toImage();
    }
    // The frame code of the picture on the screen; -1 when it shows none.
    int shownFrame() const
    {
        const QImage shot = screen();
        int code = 0;
        for (int bit = 0; bit < TestMedia::codeBits; ++bit) {
            const QColor cell = shot.pixelColor(static_cast<int>((bit * 40 + 20) * 0.5), static_cast<int>(80 + 700 * 0.5));
            if (cell.red() > 170 && cell.green() > 170)
                code |= 1 << bit;
        }
        return code;
    }
    void keep(const QImage& shot, const std::string& name) const
    {
        const auto kept = std::filesystem::path(ORVAN_TEST_OUTPUT_DIR) / "media-replacement";
        std::filesystem::create_directories(kept);
        shot.save(QString::fromStdString((kept / name).string()));
    }
    QRectF picture() const { return QRectF(window.x(), window.y() + 80, 640, 360); }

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
    const std::shared_ptr<PlaybackControlling> a = controller->playback();
    PictureSampler sampler(picture());
    runMainUntil([] { return false; }, 0.2);
    const auto opened = Clock::now();
    controller->open(TestMedia::counter720pWarm(), false, false);
    ASSERT_TRUE(runMainUntil([&] { return controller->playback() != a && !controller->mediaReplacement().isTransitioning(); }))
        << "B commits";
    const auto committed = Clock::now();
    keep(screen(), "2-a-held-at-the-commit.png");
    runMainUntil([] { return false; }, 1.0);
    keep(screen(), "3-b-a-second-on.png");
    const std::vector<Sample> samples = sampler.stop();

    std::vector<Sample> watched;
    for (const Sample& each : samples) {
        if (each.time >= opened && each.time <= committed + std::chrono::seconds(1))
            watched.push_back(each);
    }
    ASSERT_GT(watched.size(), 50u) << "a sample every 5 ms or so";
    bool seenB = false;
    for (const Sample& each : watched) {
        const Clip clip = each.clip();
        ASSERT_NE(clip, Clip::neither) << "at " << std::chrono::duration<double>(each.time - opened).count()
                                       << " s after the open: " << each.describe();
        EXPECT_FALSE(seenB && clip == Clip::a) << "A came back after B";
        seenB = seenB || clip == Clip::b;
    }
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
    MediaReplacementBehavior behavior { .targetMediaState = SavedMediaState { .position = 4.0 }, .targetPaused = true };
    controller->mediaReplacement().beginOpen(TestMedia::counter720pWarm(), true, false, behavior);
    ASSERT_TRUE(runMainUntil([&] { return controller->playerWindow().isVisible(); }, 10))
        << "revealed; transitioning " << controller->mediaReplacement().isTransitioning() << " at "
        << controller->playback()->state().position;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&controller->playerWindow()));
    EXPECT_TRUE(runMainUntil([&] { return shownFrame() == 100; })) << "shows " << shownFrame();
    keep(screen(), "4-b-paused-at-4s.png");
    EXPECT_EQ(controller->playback()->userFacingPlaybackState(), UserFacingPlaybackState::paused);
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
    recording.log.clear();
    controller->open(TestMedia::junk(), false, false);
    ASSERT_TRUE(runMainUntil([&] { return !recording.log.empty(); })) << "the alert";
    EXPECT_EQ(recording.log, (test::Log { "openError junk.mp4: It is not a media file Orvan can read (unrecognized file format)." }));
    EXPECT_FALSE(controller->mediaReplacement().isTransitioning());
    EXPECT_EQ(controller->playback(), a);
    const int before = shownFrame();
    EXPECT_TRUE(runMainUntil([&] { return shownFrame() > before + 10; }, 10)) << "A plays on from " << before;
    keep(screen(), "5-a-after-junk.png");
    EXPECT_EQ(recording.log.size(), 1u);
}

} // namespace
} // namespace orvan
