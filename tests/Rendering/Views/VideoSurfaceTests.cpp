// The main video view's native surface on the real engine and OpenGL
// (llvmpipe under Xvfb), read back from the X server's own pixels: the view
// draws there while nothing of its window shows over it, and through the
// window while something does.
#include "DecoderTestSupport.hpp"
#include "DrawnFrameCode.hpp"
#include "LiveViewRenderContext.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Rendering/Views/MPVRenderView.hpp"
#include "Rendering/Views/VideoSurfaceWindow.hpp"
#include "Shared/VideoOverlayMarking.hpp"
#include "TestEngine.hpp"
#include "TestMedia.hpp"

#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPalette>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;

bool isRed(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60; }

class VideoSurface : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.handle());
        view = new MPVRenderView(&window);
        view->setGeometry(0, 0, 640, 360);
        // Over the picture's plain top right corner.
        overlay = new QWidget(&window);
        overlay->setGeometry(440, 0, 200, 40);
        overlay->setAutoFillBackground(true);
        QPalette palette = overlay->palette();
        palette.setColor(QPalette::Window, Qt::red);
        overlay->setPalette(palette);
        overlay->hide();
        ASSERT_TRUE(view->framePipeline()) << "no OpenGL";
        ASSERT_TRUE(renderContext.attach(engine.handle(), *view, domain, 640, 360, &window));
        ASSERT_TRUE(engine.load(TestMedia::counter720p(), "start=2.4"));
        ASSERT_TRUE(runMainUntil([this] { return view->presentsOnSurface() && screenFrame() == 60; }, 20))
            << "on its surface: " << view->presentsOnSurface() << ", frame on screen " << screenFrame();
    }

    void TearDown() override { renderContext.detach(); }

    // What the X server shows of the window.
    QImage screen()
    {
        const QPoint at = window.mapToGlobal(QPoint(0, 0));
        return window.screen()->grabWindow(0, at.x(), at.y(), window.width(), window.height()).toImage();
    }
    int screenFrame() { return drawnFrameCode(screen()); }

    void seek(const char* to)
    {
        const auto seek = engine.dialect().command({ "seek", to, "absolute+exact" });
        ASSERT_GE(engine.api().command(engine.handle(), seek), 0);
    }

    TestEngine engine { { { "vo", "libmpv" }, { "video-timing-offset", "0" } } };
    std::shared_ptr<MPVDecoderExecutionDomain> domain = MPVDecoderExecutionDomain::create([](mpv_handle*) {});
    QWidget window;
    MPVRenderView* view = nullptr;
    QWidget* overlay = nullptr;
    LiveViewRenderContext renderContext;
};

// Each new picture reaches the screen on whichever path is in force, and
// the move to the window's path shows the widget over the current picture.
TEST_F(VideoSurface, PresentsOnItsSurfaceUntilAWidgetShowsOverTheView)
{
    seek("4");
    EXPECT_TRUE(runMainUntil([&] { return screenFrame() == 100; }, 20)) << "a new picture on the surface";
    EXPECT_TRUE(view->presentsOnSurface());

    overlay->show();
    ASSERT_TRUE(runMainUntil([&] { return !view->presentsOnSurface(); }, 10));
    ASSERT_TRUE(runMainUntil([&] { return isRed(screen().pixel(600, 20)); }, 10)) << "the widget shows over the video";
    EXPECT_EQ(screenFrame(), 100) << "the widget's framebuffer was drawn before it was shown";
    EXPECT_TRUE(isClipBackground(screen().pixel(600, 100)));
    seek("5");
    EXPECT_TRUE(runMainUntil([&] { return screenFrame() == 125; }, 20)) << "a new picture through the window";
    EXPECT_TRUE(isRed(screen().pixel(600, 20)));

    overlay->hide();
    ASSERT_TRUE(runMainUntil([&] { return view->presentsOnSurface(); }, 10));
    EXPECT_TRUE(runMainUntil([&] { return isClipBackground(screen().pixel(600, 20)); }, 10));
    seek("6");
    EXPECT_TRUE(runMainUntil([&] { return screenFrame() == 150; }, 20));
}

// A widget that says it draws nothing, and one outside the view, leave the
// surface in force; the controls' backdrop, drawn by the view itself under
// the controls, does not.
TEST_F(VideoSurface, OnlyWhatShowsOverTheViewTakesTheSurfaceAway)
{
    setDrawsNothingOverVideo(*overlay, true);
    overlay->show();
    runMainUntil([] { return false; }, 0.3);
    EXPECT_TRUE(view->presentsOnSurface()) << "marked as drawing nothing";

    setDrawsNothingOverVideo(*overlay, false);
    EXPECT_TRUE(runMainUntil([&] { return !view->presentsOnSurface(); }, 10)) << "the mark taken back";

    window.resize(640, 400);
    view->setGeometry(0, 40, 640, 360);
    ASSERT_TRUE(runMainUntil([&] { return view->presentsOnSurface(); }, 10)) << "beside the view, not over it";
    EXPECT_TRUE(runMainUntil([&] { return isRed(screen().pixel(600, 20)) && isClipBackground(screen().pixel(600, 60)); }, 10));

    view->setControlsBackdropAlpha(1);
    EXPECT_FALSE(view->presentsOnSurface());
    view->setControlsBackdropAlpha(0);
    EXPECT_TRUE(view->presentsOnSurface());
}

// A present asked for by what a draw reports runs after that draw's swap,
// never inside it: one swap per draw, the second picture at the next turn.
TEST(VideoSurfaceWindowAlone, APresentAskedForDuringADrawComesAfterItsSwap)
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    auto* surface = new VideoSurfaceWindow(format);
    QWidget holder;
    QWidget* container = QWidget::createWindowContainer(surface, &holder);
    holder.resize(160, 90);
    container->setGeometry(0, 0, 160, 90);
    holder.show();
    ASSERT_TRUE(runMainUntil([&] { return surface->isExposed(); }, 10));
    int draws = 0;
    int swaps = 0;
    std::vector<int> drawsAtSwap;
    surface->onDraw = [&](int, int) {
        ++draws;
        auto* gl = QOpenGLContext::currentContext()->functions();
        gl->glClearColor(1, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        if (draws == 1) {
            EXPECT_FALSE(surface->present()) << "a present inside a draw";
        }
        return true;
    };
    surface->onSwapped = [&] {
        ++swaps;
        drawsAtSwap.push_back(draws);
    };
    ASSERT_TRUE(surface->present());
    EXPECT_EQ(swaps, 1);
    ASSERT_TRUE(runMainUntil([&] { return swaps == 2; }, 10)) << "the asked-for present never came";
    EXPECT_EQ(drawsAtSwap, (std::vector<int> { 1, 2 }));
    surface->onDraw = nullptr;
    surface->onSwapped = nullptr;
}

} // namespace
} // namespace orvan
