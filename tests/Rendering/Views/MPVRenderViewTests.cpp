// The video views on the real engine and OpenGL (llvmpipe under Xvfb): what
// the main and the projection view show, read back from their surfaces.
#include "ColourProfileTestSupport.hpp"
#include "DecoderTestSupport.hpp"
#include "DrawnFrameCode.hpp"
#include "FramePipelineTestAccess.hpp"
#include "LiveViewRenderContext.hpp"
#include "Platform/Uuid.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Rendering/Frames/ProjectionTargetScreen.hpp"
#include "Rendering/Pipeline/Backend/MPVOpenGLRenderContext.hpp"
#include "Rendering/Views/MPVRenderView.hpp"
#include "TestEngine.hpp"
#include "TestMedia.hpp"
#include "TraceCapture.hpp"

#include <QImage>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

#include <cmath>
#include <mpv/render.h>

namespace orvan {
namespace {

using namespace orvan::test;

// The native window exists only once the widget has been shown, so the handle is tested before it
// is asked for its exposure. Nothing reaches the screen before then.
bool exposed(QWidget& widget)
{
    return runMainUntil([&] { return widget.windowHandle() && widget.windowHandle()->isExposed(); }, 10);
}

// A margin of 10 per channel allows for rounding in the drawing. It cannot take the clip's
// background for black, whose blue alone is 0x40, that is 64.
bool isBlack(QRgb pixel) { return qRed(pixel) < 10 && qGreen(pixel) < 10 && qBlue(pixel) < 10; }

// Plays a test clip into a main view that is on screen. Each draw the view reports adds its
// publication serial to mainDraws, so a test notes the size of that list, causes a change and
// waits for the list to grow. The count must be noted before the change, or a draw that comes
// quickly is missed.
class RenderViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion in here also keeps the test body from running, so the tests can use
        // the engine and the pipeline without asking again.
        ASSERT_TRUE(engine.handle());
        ASSERT_TRUE(view.framePipeline()) << "no OpenGL";
        // What the view draws is read back from its own framebuffer here;
        // VideoSurfaceTests.cpp covers its native surface.
        view.setSurfaceAllowed(false);
        // Set before the render context is attached, so that the first draws are already counted.
        view.onMainFrameDrawn = [this](std::uint64_t serial) { mainDraws.push_back(serial); };
        // The view is square on purpose: the 16:9 clip then covers 640 by 360 with its top at (640
        // - 360) / 2 = 140, which is the picture rectangle used by several tests.
        ASSERT_TRUE(renderContext.attach(engine.handle(), view, domain, 640, 640));
        baseline = renderContext.baseline();
        ASSERT_TRUE(engine.load(TestMedia::counter720p(), "start=2.4"));
        // Only a serial above the baseline comes from this clip. With no baseline the comparison
        // is with 0. The start at 2.4 seconds is frame 60, at 25 frames a second.
        ASSERT_TRUE(runMainUntil([this] { return !mainDraws.empty() && mainDraws.back() > baseline.value_or(0); }, 20));
        // The engine may hand over a black picture before the clip's first
        // frame: wait for the clip itself.
        ASSERT_TRUE(runMainUntil([this] { return isClipBackground(view.grabFramebuffer().pixel(600, 320)); }, 20));
    }

    void TearDown() override
    {
        // Done here, while the engine and the view the context was attached to still exist.
        renderContext.detach();
    }

    // Waits for the main surface to draw again, then reads it back.
    QImage drawnAfter(std::size_t draws)
    {
        // A function that returns a value cannot use the fatal assertion. After a timeout the
        // failure is recorded and the image is still read, so the caller's checks run on the old
        // picture.
        EXPECT_TRUE(runMainUntil([&] { return mainDraws.size() > draws; }, 20));
        return view.grabFramebuffer();
    }

    // The frame the engine says it is on, which need not be the one on screen. Rounding takes up
    // small errors in the position: 4 seconds times 25 gives frame 100.
    int engineFrame()
    {
        double position = std::nan("");
        engine.api().getPropertyDouble(engine.handle(), "time-pos", &position);
        return static_cast<int>(std::lround(position * TestMedia::frameRate));
    }

    // Returns a copy of the whole state. It does not follow later changes, so tests call this
    // again after each step.
    FramePipelineState pipelineState()
    {
        return view.framePipeline()->inspect([](const FramePipelineState& state) { return state; });
    }

    // With the libmpv output the engine opens no window of its own and hands its pictures to the
    // render context.
    TestEngine engine { { { "vo", "libmpv" }, { "video-timing-offset", "0" } } };
    std::shared_ptr<MPVDecoderExecutionDomain> domain = MPVDecoderExecutionDomain::create([](mpv_handle*) {});
    MPVRenderView view;
    LiveViewRenderContext renderContext;
    std::optional<std::uint64_t> baseline;
    std::vector<std::uint64_t> mainDraws;
};

TEST_F(RenderViews, FitsTheFrameIntoTheViewKeepingItsAspect)
{
    struct Case {
        const char* name;
        int width;
        int height;
        QRectF picture;
    };
    // The picture is the largest 16:9 rectangle, centred. At 960 by 300 the height decides: 300 *
    // 16 / 9 is 1600 / 3, about 533 wide, which leaves bars of about 213 on either side.
    const Case cases[] = {
        { "letterboxed", 640, 640, QRectF(0, 140, 640, 360) },
        { "pillarboxed", 960, 300, QRectF(480 - 800.0 / 3, 0, 1600.0 / 3, 300) },
        { "same aspect", 640, 360, QRectF(0, 0, 640, 360) },
    };
    for (const auto& test : cases) {
        // Counted before the resize, so that a draw caused by either the resize or the update
        // below ends the wait.
        const auto draws = mainDraws.size();
        view.resize(test.width, test.height);
        // A resize to the size the view already has draws nothing by itself.
        view.update();
        const auto image = drawnAfter(draws);
        ASSERT_EQ(image.size(), QSize(test.width, test.height)) << test.name;
        const auto& area = test.picture;
        const int middleY = static_cast<int>(area.center().y());
        // QRectF gives left plus width as its right edge, unlike QRect, so 640 becomes column 634.
        // Near this edge even the bottom rows show plain background, clear of the frame code.
        const int rightX = static_cast<int>(area.right() - 6);
        EXPECT_TRUE(isClipBackground(image.pixel(rightX, static_cast<int>(area.top() + 3)))) << test.name << ": top edge";
        EXPECT_TRUE(isClipBackground(image.pixel(rightX, static_cast<int>(area.bottom() - 3)))) << test.name;
        // Taken at half height, because the frame code runs along the bottom.
        EXPECT_TRUE(isClipBackground(image.pixel(static_cast<int>(area.left() + 3), middleY))) << test.name << ": left edge";
        // Without a bar the sample would lie outside the image: at the same aspect the top is 0
        // and the row would be -3. In the letterboxed case the rows are 137 and 503.
        if (area.top() >= 3) {
            EXPECT_TRUE(isBlack(image.pixel(rightX, static_cast<int>(area.top() - 3)))) << test.name << ": bar above";
            EXPECT_TRUE(isBlack(image.pixel(rightX, static_cast<int>(area.bottom() + 3)))) << test.name << ": bar below";
        }
        if (area.left() >= 3) {
            EXPECT_TRUE(isBlack(image.pixel(static_cast<int>(area.left() - 3), middleY))) << test.name << ": bar left";
            EXPECT_TRUE(isBlack(image.pixel(static_cast<int>(area.right() + 3), middleY))) << test.name << ": bar right";
        }
        EXPECT_EQ(drawnFrameCode(image, area), engineFrame()) << test.name << ": the frame the engine is on";
    }
}

// Such a state must not fall back to the latest publication. It is written into the pipeline
// directly, because the hold has to be in force with its slot empty.
TEST_F(RenderViews, AHoldWithoutAHeldSlotDrawsBlack)
{
    FramePipelineTestAccess::withState(*view.framePipeline(), [](FramePipelineState& state) {
        state.presentationHold.acquire(FramePresentationHoldOwner::frameNavigation());
        state.heldPresentationSlot.reset();
    });
    const auto draws = mainDraws.size();
    const auto image = view.grabFramebuffer();
    // All three points lie within the picture's rows, 140 to 500, so black here cannot be one of
    // the bars.
    for (const QPoint point : { QPoint(320, 320), QPoint(630, 200), QPoint(10, 480) })
        EXPECT_TRUE(isBlack(image.pixel(point))) << point.x() << ", " << point.y();
    EXPECT_EQ(mainDraws.size(), draws) << "nothing was drawn on main";
    EXPECT_TRUE(view.hasDrawnFrame()) << "the earlier selection stays recorded";
}

TEST_F(RenderViews, TheProjectionViewMirrorsWithoutReportingMainDraws)
{
    // Built from the main view, it has no pipeline of its own and draws what the main view's
    // pipeline publishes.
    MPVRenderView projection(view);
    std::vector<std::uint64_t> projectionMainDraws;
    projection.onMainFrameDrawn = [&](std::uint64_t serial) { projectionMainDraws.push_back(serial); };
    projection.resize(320, 180);
    projection.show();
    ASSERT_TRUE(exposed(projection));
    // Copied before the projection draws, to show afterwards that its draw left the main view's
    // selection alone.
    const auto mainSelection = pipelineState().drawnPresentation.main;
    const auto draws = mainDraws.size();

    const auto image = projection.grabFramebuffer();
    EXPECT_TRUE(isClipBackground(image.pixel(300, 90)));
    EXPECT_EQ(drawnFrameCode(image, QRectF(0, 0, 320, 180)), engineFrame());
    EXPECT_EQ(mainDraws.size(), draws);
    EXPECT_TRUE(projectionMainDraws.empty());
    const auto state = pipelineState();
    EXPECT_EQ(state.drawnPresentation.main, mainSelection);
    ASSERT_TRUE(state.drawnPresentation.projection);
    // Not an equality: a newer frame may have been published since the main view last drew, and
    // the projection may show that one.
    EXPECT_GE(state.drawnPresentation.projection->publicationSerial, mainSelection->publicationSerial);

    // Mirroring lets the larger projection decide the render size.
    projection.resize(1600, 900);
    QCoreApplication::processEvents();
    // While mirroring is off only the main view counts, and the clip fitted into 640 by 640 gives
    // 640 by 360. With mirroring on, the same fit into 1600 by 900 gives exactly that size.
    EXPECT_EQ(pipelineState().configuration.targetSize, (FrameRenderSize { 640, 360 }));
    view.setProjectionRenderingEnabled(true);
    EXPECT_EQ(pipelineState().configuration.targetSize, (FrameRenderSize { 1600, 900 }));
    projection.setProjectionRenderingEnabled(false);
    // The context passed is the attached one, so the call is refused for coming from the
    // projection view and not for a stale context.
    projection.updateVideoSize(FrameRenderSize { 100, 100 }, renderContext.get());
    EXPECT_EQ(pipelineState().configuration.targetSize, (FrameRenderSize { 1600, 900 })) << "the projection view configures nothing";
    view.setProjectionRenderingEnabled(false);
    EXPECT_EQ(pipelineState().configuration.targetSize, (FrameRenderSize { 640, 360 }));
}

TEST_F(RenderViews, IgnoresCallsForAnotherRenderContext)
{
    // No context lives at this address. The view may only compare the pointer with its own, never
    // use it.
    auto* stale = reinterpret_cast<mpv_render_context*>(0x51);
    view.updateVideoSize(FrameRenderSize { 100, 100 }, stale);
    view.deactivate(stale);
    const auto state = pipelineState();
    EXPECT_TRUE(state.configuration.enabled);
    EXPECT_EQ(state.configuration.targetSize, (FrameRenderSize { 640, 360 }));
    // The same call with the attached context takes effect: a square video fills the square view.
    // This shows that the first call was refused because of its context and not because of the
    // size.
    view.updateVideoSize(FrameRenderSize { 100, 100 }, renderContext.get());
    EXPECT_EQ(pipelineState().configuration.targetSize, (FrameRenderSize { 640, 640 }));
}

TEST_F(RenderViews, ReadsBackThePublicationDrawnOnMain)
{
    const QImage shown = view.grabFramebuffer();
    // The square view shows the 16:9 picture between two bars.
    const double pictureHeight = shown.width() * 9.0 / 16;
    // Takes a point in fractions of the picture, skips the bar above it and returns red from 0 to
    // 1. In the 640 by 640 view the picture is 360 high, so y = 0.97 reads row 140 + 349 = 489.
    const auto shownRed = [&](DrawnFrameFingerprint::Point point) {
        const double y = (shown.height() - pictureHeight) / 2 + point.y * pictureHeight;
        return qRed(shown.pixel(static_cast<int>(point.x * shown.width()), static_cast<int>(y))) / 255.0;
    };
    // Over a white cell of the frame code at the bottom, and right above
    // it at the top: points count from the top.
    DrawnFrameFingerprint::Point bottom { 0, 0.97 };
    // Walks the centres of the code cells, turned from clip pixels into a fraction of its width of
    // 1280, until one shows white. If none does, the contrast check further down fails instead of
    // comparing two equal samples.
    for (int bit = 0; bit < TestMedia::codeBits && shownRed(bottom) < 0.8; ++bit)
        bottom.x = (bit + 0.5) * TestMedia::codeCellSize / 1280;
    // The same column near the other edge, where there is no code. A read-back that is upside down
    // would swap the two samples.
    const DrawnFrameFingerprint::Point top { bottom.x, 0.03 };
    const auto fingerprint = view.drawnFrameFingerprint({ { 0.9, 0.5 }, { 0.0, 0.0 }, bottom, top });
    ASSERT_TRUE(fingerprint);
    EXPECT_EQ(fingerprint->serial, mainDraws.back());
    ASSERT_EQ(fingerprint->rgbSamples.size(), 4u);
    EXPECT_NEAR(fingerprint->rgbSamples[0].blue, 0x40 / 255.0, 0.05) << "the clip's background";
    ASSERT_GT(std::abs(shownRed(bottom) - shownRed(top)), 0.5) << "a code cell of the picture shown";
    EXPECT_NEAR(fingerprint->rgbSamples[2].red, shownRed(bottom), 0.05);
    EXPECT_NEAR(fingerprint->rgbSamples[3].red, shownRed(top), 0.05);
    // The right-hand side is the hash of no bytes at all, so a difference shows that pixels went
    // into it.
    EXPECT_NE(fingerprint->pixelHash, DrawnFrameFingerprint::fnv1a(nullptr, 0));
    // Unlike the colour samples this is on the scale of 0 to 255: (32 + 48 + 64) / 3 = 48, give or
    // take 6.
    EXPECT_NEAR(fingerprint->horizontalLuminance[15], (0x20 + 0x30 + 0x40) / 3, 6);

    FramePipelineTestAccess::withState(*view.framePipeline(), [](FramePipelineState& state) {
        // Makes the slot look reused since the draw. The serial no longer matches the one drawn,
        // and a fingerprint would describe a picture the view never showed.
        state.slot(state.drawnPresentation.main->slot).content = FrameSlotContent::published(9999);
    });
    EXPECT_FALSE(view.drawnFrameFingerprint({})) << "the slot holds another publication now";
}

TEST_F(RenderViews, PresentsThePreparedFrameOnlyInAWindow)
{
    const auto replacement = FramePresentationHoldOwner::mediaReplacement();
    MPVRenderView unshown;
    ASSERT_TRUE(unshown.framePipeline());
    unshown.framePipeline()->holdPresentation(replacement);
    unshown.presentPreparedFrame();
    EXPECT_EQ(unshown.framePipeline()->presentationHoldOwner(), replacement) << "no window: not even the release";

    // The picture on screen is reported drawn at once, without a draw.
    runMainUntil([] { return false; }, 0.3);
    view.framePipeline()->holdPresentation(replacement);
    auto draws = mainDraws.size();
    TraceCapture trace;
    view.presentPreparedFrame();
    EXPECT_FALSE(view.framePipeline()->presentationHoldOwner());
    // No event loop ran since the count was taken, so exactly one more report means it came from
    // within the call.
    ASSERT_EQ(mainDraws.size(), draws + 1);
    EXPECT_EQ(mainDraws.back(), pipelineState().drawnPresentation.main->publicationSerial);
    EXPECT_TRUE(trace.recorded({ "render.draw" }).empty()) << "the picture was on screen already";

    // The new media's picture, published behind the hold, is drawn at once.
    view.framePipeline()->holdPresentation(replacement);
    const auto held = pipelineState().drawnPresentation.main->publicationSerial;
    const auto seek = engine.dialect().command({ "seek", "4", "absolute+exact" });
    ASSERT_GE(engine.api().command(engine.handle(), seek), 0);
    ASSERT_TRUE(runMainUntil([&] { return engineFrame() == 100; }, 20));
    // The engine's position can reach the new frame before its picture is published, so both are
    // waited for.
    ASSERT_TRUE(runMainUntil([&] { return view.framePipeline()->latestFramePublicationSerial() > held; }, 20));
    draws = mainDraws.size();
    view.presentPreparedFrame();
    // At once, unless the window system is still taking the previous picture.
    ASSERT_TRUE(runMainUntil([&] { return mainDraws.size() > draws; }, 5));
    EXPECT_GT(mainDraws.back(), held);
    const auto drawn = trace.stop({ "render.draw" });
    // The trace has been running since before the first present. One draw in total means that
    // neither that present nor the time behind the hold drew anything.
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn.front().publicationSerial, mainDraws.back());
}

TEST_F(RenderViews, AHoldFreezesThePictureWhileNewFramesPublishAndAReleaseShowsTheLatest)
{
    const auto picture = QRectF(0, 140, 640, 360);
    const int shown = drawnFrameCode(view.grabFramebuffer(), picture);
    const auto owner = FramePresentationHoldOwner::frameNavigation();
    const auto hold = view.holdFramePresentation(owner);
    ASSERT_TRUE(hold.heldPublicationSerial);
    EXPECT_EQ(view.framePresentationHoldOwner(), owner);

    runMainUntil([] { return false; }, 0.3);
    const auto drawsBefore = mainDraws.size();

    const auto seek = engine.dialect().command({ "seek", "4", "absolute+exact" });
    ASSERT_GE(engine.api().command(engine.handle(), seek), 0);
    ASSERT_TRUE(runMainUntil([&] { return engineFrame() == 100; }, 20));
    ASSERT_TRUE(runMainUntil(
        [&] { return view.framePipeline()->latestFramePublicationSerial() > *hold.heldPublicationSerial; }, 20));
    // Gives a repaint wrongly asked for by the new publication time to happen before the draws are
    // counted.
    runMainUntil([] { return false; }, 0.3);
    EXPECT_EQ(mainDraws.size(), drawsBefore) << "publications behind the hold repaint nothing";
    // Reading back draws the view anew, so this shows that a fresh draw still picks the held slot.
    // It comes after the count because it may itself be reported as a draw.
    EXPECT_EQ(drawnFrameCode(view.grabFramebuffer(), picture), shown);
    EXPECT_EQ(pipelineState().drawnPresentation.main->publicationSerial, *hold.heldPublicationSerial);

    EXPECT_FALSE(view.releaseFramePresentation(FramePresentationHoldOwner::nativeFrameStep(), true))
        << "only the owner ends its hold";
    ASSERT_TRUE(view.releaseFramePresentation(owner, true));
    EXPECT_FALSE(view.framePresentationHoldOwner());
    // The engine has stayed at frame 100, so the release itself must bring up the picture
    // published behind the hold.
    EXPECT_TRUE(runMainUntil([&] { return drawnFrameCode(view.grabFramebuffer(), picture) == 100; }, 20));
}

// A publication marks the view for a paint; when a hold takes the picture
// on screen before that paint runs, the paint finds that picture already
// drawn and draws nothing (what waits for the held picture to be drawn still
// hears of it). A paint asked for anything else still draws.
TEST_F(RenderViews, APaintForAPictureAlreadyOnScreenDrawsNothing)
{
    runMainUntil([] { return false; }, 0.3);
    const auto shown = pipelineState().drawnPresentation.main->publicationSerial;
    const auto owner = FramePresentationHoldOwner::frameNavigation();
    std::optional<FramePresentationHold> hold;
    // Runs when the seek's first picture is published, before the paint for it. Later publications
    // find the hold already taken and leave it.
    view.onFramePublished = [&](std::uint64_t, std::optional<TransportOperationToken>) {
        if (!hold)
            hold = view.holdFramePresentation(owner);
    };
    const auto drawsBefore = mainDraws.size();
    TraceCapture trace;
    const auto seek = engine.dialect().command({ "seek", "4", "absolute+exact" });
    ASSERT_GE(engine.api().command(engine.handle(), seek), 0);
    ASSERT_TRUE(runMainUntil([&] { return hold.has_value(); }, 20));
    // The hold keeps the picture drawn before the seek, not the one whose publication called the
    // callback.
    ASSERT_EQ(hold->heldPublicationSerial, shown);
    ASSERT_TRUE(runMainUntil([&] { return engineFrame() == 100; }, 20));
    runMainUntil([] { return false; }, 0.3);
    EXPECT_TRUE(trace.recorded({ "render.draw" }).empty()) << "the held picture was on screen already";
    // Reports without a draw are allowed here, in any number, as long as they name the held
    // picture.
    for (auto index = drawsBefore; index < mainDraws.size(); ++index)
        EXPECT_EQ(mainDraws[index], shown);

    view.update();
    ASSERT_TRUE(runMainUntil([&] { return !trace.recorded({ "render.draw" }).empty(); }, 20));
    EXPECT_EQ(trace.stop({ "render.draw" }).front().publicationSerial, shown);
    // The callback refers to locals of this test while the view lives on in the fixture, so it is
    // removed before they go out of scope.
    view.onFramePublished = nullptr;
    ASSERT_TRUE(view.releaseFramePresentation(owner, true));
    EXPECT_TRUE(runMainUntil([&] { return drawnFrameCode(view.grabFramebuffer(), QRectF(0, 140, 640, 360)) == 100; }, 20));
}

TEST_F(RenderViews, ScrubCacheRequestsMissWithoutTheEnginesCache)
{
    const auto token = PositionOperationToken(MediaSessionID(Uuid::random()), PositionOperationGeneration(3));
    // The owner really holds the presentation, so the refusals below do not come from a wrong
    // owner.
    const auto owner = FramePresentationHoldOwner::scrubbing(token);
    const auto held = view.holdFramePresentation(owner).heldPublicationSerial;
    ASSERT_TRUE(held);
    MPVRenderView projection(view);

    for (auto* target : { &view, &projection }) {
        const auto name = target == &view ? "main view" : "projection view";
        EXPECT_EQ(target->previewCachedScrubFrame(owner, 3.0, 0.04, 0, std::nullopt, false, false).kind(),
            CachedScrubPreviewResult::Kind::miss)
            << name;
        EXPECT_FALSE(target->consumeScrubDecodeKeyframe(owner, 3.0)) << name;
        EXPECT_FALSE(target->consumeScrubGOPRetirement(owner, 3.0)) << name;
        EXPECT_FALSE(target->offerScrubRelease(token, 2.0, 3.0)) << name;
    }
    const auto state = pipelineState();
    ASSERT_TRUE(state.heldPresentationSlot);
    EXPECT_EQ(state.slot(*state.heldPresentationSlot).content.serial(), held) << "no preview took the hold";
}

TEST_F(RenderViews, TheControlsBackdropBlursTheBottomBandOnlyWhileVisible)
{
    // The same aspect as the clip, so the band lies over the picture.
    auto draws = mainDraws.size();
    // Setting a new size causes the draw that is awaited next; no separate update is needed.
    view.resize(640, 360);
    const auto plain = drawnAfter(draws);
    draws = mainDraws.size();
    view.setControlsBackdropAlpha(1);
    EXPECT_EQ(view.controlsBackdropAlpha(), 1);
    const auto backdrop = drawnAfter(draws);
    ASSERT_EQ(backdrop.size(), plain.size());

    // The band is 60 high and starts at row 300. The comparison stops two rows short of it, to
    // leave room for its edge.
    const int bandTop = 360 - 60;
    EXPECT_EQ(plain.copy(0, 0, 640, bandTop - 2), backdrop.copy(0, 0, 640, bandTop - 2)) << "above the band";
    int changed = 0;
    // Looks at 160 pixels along row 350. Blurring leaves plain background as it is and changes
    // only what lies near the edges of the code cells, so only some of them need to differ.
    for (int x = 0; x < 640; x += 4) {
        if (backdrop.pixel(x, 360 - 10) != plain.pixel(x, 360 - 10))
            ++changed;
    }
    EXPECT_GT(changed, 10) << "the frame code along the bottom is blurred";
    EXPECT_GT(view.controlsBackdrop().sourceSurface().width, 0);

    draws = mainDraws.size();
    // Coming from fully visible, this has to redraw the view, and the result must match the first
    // picture pixel for pixel.
    view.setControlsBackdropAlpha(std::nan(""));
    EXPECT_EQ(view.controlsBackdropAlpha(), 0) << "not a number counts as hidden";
    EXPECT_EQ(drawnAfter(draws), plain);
}

// Restores the windowing system's screens when a test is done.
struct InjectedDisplays {
    explicit InjectedDisplays(std::vector<DisplayDescription> displays)
    {
        Displays::installForTesting(std::make_shared<DisplayList>(std::move(displays)));
    }
    // Also runs when a failed assertion leaves the test early, so the made-up screens never reach
    // the next test.
    ~InjectedDisplays() { Displays::installForTesting(nullptr); }
};

// Only the name is taken from the real screen. The profile and the range are the test's own, and
// no profile at all is a valid description.
DisplayDescription describedScreen(const QScreen* screen, std::optional<std::vector<std::uint8_t>> icc, double potential)
{
    DisplayDescription description;
    description.id = 1;
    description.name = screen->name().toStdString();
    description.iccProfile = std::move(icc);
    description.maximumPotentialExtendedRange = potential;
    return description;
}

TEST_F(RenderViews, TakesTheColourOfTheDisplayItIsOn)
{
    InjectedDisplays displays({ describedScreen(view.screen(), test::displayP3ProfileBytes(), 2.0) });
    view.refreshDisplayColorProfile();
    EXPECT_EQ(pipelineState().maximumScreenPotential, 2.0);
    ASSERT_TRUE(view.displayColorProfileName());
    EXPECT_EQ(*view.displayColorProfileName(), DisplayColorProfile::fromICC(test::displayP3ProfileBytes()).localizedName);
    // Reading the profile does not yet upload its lookup. That happens in the first draw with the
    // setting on, which the read-back below brings about.
    EXPECT_EQ(view.textureDrawing().colorLookup(), ColorLookupState::needsUpload());

    view.setColorProfileEnabled(true);
    view.grabFramebuffer();
    EXPECT_EQ(view.textureDrawing().colorLookup(), ColorLookupState::ready(DisplayLookupInput::sRGB));
    view.setColorProfileEnabled(false);
    view.setColorProfileEnabled(true);
    view.refreshDisplayColorProfile();
    // Nothing was drawn since the setting was switched off and on, so a lookup thrown away on the
    // way would still be waiting for its upload here.
    EXPECT_EQ(view.textureDrawing().colorLookup(), ColorLookupState::ready(DisplayLookupInput::sRGB))
        << "the same profile again keeps the lookup";
}

// A change of the screen the view is on, as the windowing system reports it.
TEST_F(RenderViews, FollowsAChangeOfItsScreensModeScaleOrRefreshRate)
{
    auto* screen = view.windowHandle()->screen();
    ASSERT_TRUE(screen);
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    // The signals are emitted by hand with the values the screen already has. The view must react
    // to the signal itself and not wait for a different value.
    const Case cases[] = {
        { "mode", [screen] { emit screen->geometryChanged(screen->geometry()); } },
        { "physical density", [screen] { emit screen->physicalDotsPerInchChanged(screen->physicalDotsPerInch()); } },
        { "scale", [screen] { emit screen->logicalDotsPerInchChanged(screen->logicalDotsPerInch()); } },
        { "refresh rate", [screen] { emit screen->refreshRateChanged(screen->refreshRate()); } },
    };
    const auto wide = DisplayColorProfile::fromICC(test::displayP3ProfileBytes()).localizedName;
    for (const auto& test : cases) {
        // Puts the view back to a plain display for each case. Otherwise the wide profile left by
        // the case before would let the next one pass without any reaction.
        InjectedDisplays plain({ describedScreen(screen, std::nullopt, 1.0) });
        view.refreshDisplayColorProfile();
        ASSERT_EQ(pipelineState().maximumScreenPotential, 1.0) << test.name;
        ASSERT_NE(view.displayColorProfileName(), wide) << test.name;

        // The same screen, described anew.
        Displays::installForTesting(std::make_shared<DisplayList>(
            std::vector { describedScreen(screen, test::displayP3ProfileBytes(), 2.0) }));
        test.change();
        // Checked without running the event loop, so the view has to follow within the signal.
        EXPECT_EQ(pipelineState().maximumScreenPotential, 2.0) << test.name;
        EXPECT_EQ(view.displayColorProfileName(), wide) << test.name;
    }
}

TEST(RenderView, AViewWithoutAPipelineRunsNoRenderAPIBody)
{
    MPVRenderView main;
    MPVRenderView projection(main);
    ASSERT_FALSE(projection.framePipeline());
    int runs = 0;
    // A body with a result gives an optional, empty when the body did not run. The next call
    // covers a body that returns nothing.
    EXPECT_EQ(projection.performRenderAPI([&] { return ++runs; }), std::nullopt);
    projection.performRenderAPI([&] { ++runs; });
    EXPECT_EQ(runs, 0);
    // This test does not use the fixture, so it also passes where there is no OpenGL and the main
    // view has no pipeline either.
    if (main.framePipeline()) {
        EXPECT_EQ(main.performRenderAPI([&] { return ++runs; }), 1);
    }
}

// The projection display's window, as the presentation layer makes it.
class ProjectionWindow final : public QWidget, public ProjectionTargetScreen {
public:
    std::optional<DisplayDescription> projectionTargetScreen() const override { return target; }
    std::optional<DisplayDescription> target;
};

TEST_F(RenderViews, AProjectionViewFollowsItsWindowsTargetScreen)
{
    ProjectionWindow window;
    // The window is its parent and deletes it. The window is local to the test and so goes before
    // the main view that the projection draws from.
    auto* projection = new MPVRenderView(view, &window);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(projection);
    window.resize(320, 180);
    window.show();
    ASSERT_TRUE(exposed(window));
    EXPECT_FALSE(projection->displayColorProfileName()) << "no target screen: the profile is left alone";

    window.target = describedScreen(view.screen(), test::displayP3ProfileBytes(), 1.0);
    // Changing the window's target tells the view nothing, so it is asked to look again.
    projection->refreshDisplayColorProfile();
    ASSERT_TRUE(projection->displayColorProfileName());
    EXPECT_TRUE(projection->textureDrawing().displayColorProfile()->wideGamut);

    view.setColorProfileEnabled(true);
    EXPECT_TRUE(projection->colorProfileEnabled()) << "the setting is the main view's";
    const auto image = projection->grabFramebuffer();
    // The projection keeps a lookup of its own, made ready by its own draw; the main view has not
    // been read back since the setting was switched on.
    EXPECT_EQ(projection->textureDrawing().colorLookup(), ColorLookupState::ready(DisplayLookupInput::sRGB));
    EXPECT_FALSE(isBlack(image.pixel(300, 90)));
}

} // namespace
} // namespace orvan
