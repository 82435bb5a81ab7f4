// The controls backdrop drawn on the GPU (llvmpipe under Xvfb) over a frame
// of the generated clip, the way a video view draws it after the frame.
#include "DecoderTestSupport.hpp"
#include "DrawnFrameCode.hpp"
#include "OffscreenRenderTarget.hpp"
#include "Rendering/Backdrop/Blur/ControlsBackdropBlur.hpp"
#include "Rendering/Drawing/Texture/FrameTextureDrawing.hpp"
#include "TestEngine.hpp"
#include "TestMedia.hpp"

#include <QImage>
#include <QOpenGLExtraFunctions>

#include <gtest/gtest.h>

#include <mpv/render.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace orvan {
namespace {

using namespace orvan::test;

constexpr int width = 1280;
constexpr int height = 720;

// Frame 85 of the 720p clip (code cells 0, 2, 4 and 6 white), rendered by
// the engine's software renderer; a null image when it cannot be had.
QImage clipFrame()
{
    TestEngine engine { { { "vo", "libmpv" } } };
    if (!engine.handle())
        return {};
    mpv_render_context* context = nullptr;
    mpv_render_param creation[] = { { MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW) },
        { MPV_RENDER_PARAM_INVALID, nullptr } };
    if (mpv_render_context_create(&context, engine.handle(), creation) < 0)
        return {};
    QImage image(width, height, QImage::Format_RGBX8888);
    const auto load = engine.dialect().command(
        { "loadfile", TestMedia::counter720p().string(), "replace", "-1", "start=3.4" });
    const bool rendered = engine.api().command(engine.handle(), load) >= 0 && runMainUntil([&] {
        if (!(mpv_render_context_update(context) & MPV_RENDER_UPDATE_FRAME))
            return false;
        int size[2] = { width, height };
        std::size_t stride = static_cast<std::size_t>(image.bytesPerLine());
        mpv_render_param parameters[] = { { MPV_RENDER_PARAM_SW_SIZE, size },
            { MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("rgb0") },
            { MPV_RENDER_PARAM_SW_STRIDE, &stride },
            { MPV_RENDER_PARAM_SW_POINTER, image.bits() },
            { MPV_RENDER_PARAM_INVALID, nullptr } };
        return mpv_render_context_render(context, parameters) >= 0 && drawnFrameCode(image) == 85;
    });
    mpv_render_context_free(context);
    if (!rendered)
        return {};
    // The engine leaves the fourth byte 0; a slot holds opaque pixels.
    for (int y = 0; y < height; ++y) {
        auto* row = image.scanLine(y);
        for (int x = 0; x < width; ++x)
            row[x * 4 + 3] = 255;
    }
    return image;
}

class BackdropHost final : public FrameTextureDrawingHost {
public:
    bool isExtendedContextCurrent() const override { return false; }
    bool appliesDisplayColor() const override { return false; }
    double screenExtendedRange() const override { return 1; }
    void setExtendedOutput(bool) override { }
    bool wantsExtendedSurface() const override { return false; }
    bool wantsExtendedLayerContent() const override { return false; }
    double controlsBackdropAlpha() const override { return alpha; }
    void drawControlsBackdrop(const ControlsBackdropInput& input) override
    {
        drawn = blur ? blur->draw(input, { 1.0, false, alpha }, ControlsBackdropSettings {}) : false;
    }

    double alpha = 0;
    ControlsBackdropBlur* blur = nullptr;
    bool drawn = false;
};

class ControlsBackdropRendering : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(offscreen.open(width, height, GL_RGBA8, GL_UNSIGNED_BYTE));
        gl = offscreen.gl;
        host.blur = &blur;
    }

    void TearDown() override
    {
        blur.releaseGLObjects();
        drawing.releaseGLObjects();
        gl->glDeleteTextures(1, &frame);
        offscreen.close();
    }

    // A slot-like texture: upright (bottom row first), linearly filtered,
    // clamped.
    void upload(const QImage& picture)
    {
        const QImage image = picture.mirrored();
        gl->glGenTextures(1, &frame);
        gl->glBindTexture(GL_TEXTURE_2D, frame);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.constBits());
        gl->glBindTexture(GL_TEXTURE_2D, 0);
    }

    // The view as a person sees it: top row first.
    QImage drawFrame(double alpha)
    {
        host.alpha = alpha;
        drawing.drawPublishedTexture(frame, { width, height }, 0);
        QImage image(width, height, QImage::Format_RGBA8888);
        gl->glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
        return image.mirrored();
    }

    OffscreenRenderTarget offscreen;
    QOpenGLExtraFunctions* gl = nullptr;
    GLuint frame = 0;
    BackdropHost host;
    FrameTextureDrawing drawing { host };
    ControlsBackdropBlur blur { drawing };
};

// Picture rows from the bottom edge, as the band counts them.
QRgb pixelAbove(const QImage& image, int x, int rowsFromBottom) { return image.pixel(x, height - 1 - rowsFromBottom); }

TEST_F(ControlsBackdropRendering, BandOverTheClipIsBlurredAndToneAdjustedAndNothingElseChanges)
{
    const auto clip = clipFrame();
    ASSERT_FALSE(clip.isNull()) << "no frame of the clip";
    upload(clip);
    const auto plain = drawFrame(0);
    ASSERT_FALSE(host.drawn);
    const auto backdrop = drawFrame(1);
    ASSERT_TRUE(host.drawn);

    const auto shot = std::filesystem::path(::testing::TempDir()) / "controls-backdrop.png";
    backdrop.save(QString::fromStdString(shot.string()));
    std::cout << "screenshot: " << shot.string() << "\n";

    // A frame of the view's size is shown as it is, upright, pixel for pixel.
    EXPECT_EQ(plain, clip.convertToFormat(QImage::Format_RGBA8888));
    // The default strip is 60 points high; nothing above it is touched.
    EXPECT_EQ(plain.copy(0, 0, width, height - 60), backdrop.copy(0, 0, width, height - 60));
    EXPECT_TRUE(blur.topSurface().width > 0) << "the two default radii blur twice";

    // A white code cell is smeared into its dark neighbours and held down
    // below white; the plain background far from the cells stays as it was.
    const QRgb whiteCell = pixelAbove(backdrop, 20, 20);
    const QRgb darkCell = pixelAbove(backdrop, 60, 20);
    const QRgb background = pixelAbove(backdrop, 1100, 20);
    EXPECT_GT(qRed(pixelAbove(plain, 20, 20)), 240);
    EXPECT_LT(qRed(whiteCell), 235);
    EXPECT_GT(qRed(darkCell), qRed(pixelAbove(plain, 60, 20)) + 30);
    EXPECT_GT(qRed(whiteCell), qRed(darkCell));
    const QRgb plainBackground = pixelAbove(plain, 1100, 20);
    EXPECT_NEAR(qRed(background), qRed(plainBackground), 6);
    EXPECT_NEAR(qGreen(background), qGreen(plainBackground), 6);
    EXPECT_NEAR(qBlue(background), qBlue(plainBackground), 6);

    // What the view had bound is bound again.
    GLint bound = 0;
    GLint read = 0;
    GLint program = -1;
    std::array<GLint, 4> viewport {};
    gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    gl->glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    gl->glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    gl->glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(bound, static_cast<GLint>(offscreen.framebuffer));
    EXPECT_EQ(read, static_cast<GLint>(offscreen.framebuffer));
    EXPECT_EQ(program, 0);
    EXPECT_EQ(viewport, (std::array<GLint, 4> { 0, 0, width, height }));
}

} // namespace
} // namespace orvan
