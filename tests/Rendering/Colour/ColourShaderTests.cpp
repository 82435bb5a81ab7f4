// The frame programs on the GPU (llvmpipe under Xvfb) against the CPU
// reference: half-float frames drawn 1:1 into a float target and read back.
#include "ColourProfileTestSupport.hpp"
#include "HDRPresentationReference.hpp"
#include "OffscreenRenderTarget.hpp"
#include "Rendering/Colour/DisplayColorLookupTable.hpp"
#include "Rendering/Colour/HDR/HDRPresentation.hpp"
#include "Rendering/Drawing/Shaders/TexturePrograms.hpp"
#include "Rendering/Drawing/Texture/FrameTextureDrawing.hpp"

#include <QOpenGLExtraFunctions>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace orvan {
namespace {

using test::HDRPresentationReference;
using RGB = HDRPresentationReference::RGB;

// Draws a one-row frame of known colours through the real drawing class and compares the pixels
// read back with values computed on the CPU. The fake host supplies the screen's state, and the
// peak passed to each draw selects between tone mapping and the display-coded path. The fixture
// owns the context, the frame texture and the drawing object, so the programs and the lookup built
// by one draw carry over to the next draw of the same test. Each test sets the host before
// drawing, and reads back or inspects the lookup state afterwards.
class FakeHost final : public FrameTextureDrawingHost {
public:
    bool isExtendedContextCurrent() const override { return extended; }
    bool appliesDisplayColor() const override { return appliesColor; }
    double screenExtendedRange() const override { return headroom; }
    // Remembers the drawing's request and reports it back through the two surface queries below,
    // as though the output switched at once.
    void setExtendedOutput(bool on) override { extendedOutput = on; }
    bool wantsExtendedSurface() const override { return extendedOutput; }
    bool wantsExtendedLayerContent() const override { return extendedOutput; }
    double controlsBackdropAlpha() const override { return 0; }
    void drawControlsBackdrop(const ControlsBackdropInput&) override { }

    bool extended = false;
    bool appliesColor = false;
    // The default of 1 means no room above reference white.
    double headroom = 1;
    bool extendedOutput = false;
};

// Every value is exact in half precision, so the GPU sees what the CPU
// reference sees.
const std::vector<RGB> colours {
    { 0, 0, 0 },
    { 1, 1, 1 },
    { 2, 2, 2 },
    { 0.25, 0.5, 2 },
    { 4, 0, 0 },
    { 0, 3.5, 0 },
    { 0, 0, 6 },
    { 3, 2.5, 0.5 },
    { 0.125, 0.75, 0.25 },
    { 8, 8, 8 },
    { 0.5, 0.5, 0.5 },
    { 12, 1, 0.25 },
};

class ColourShaders : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One pixel per colour in a float target, so values above 1 and small errors survive until
        // they are read back.
        ASSERT_TRUE(offscreen.open(width, 1, GL_RGBA32F, GL_FLOAT));
        gl = offscreen.gl;
        frame = halfFloatFrame(colours);
    }

    void TearDown() override
    {
        // GL objects have to be released while their context still exists, so the offscreen target
        // closes last.
        drawing.releaseGLObjects();
        gl->glDeleteTextures(1, &frame);
        offscreen.close();
    }

    // Builds a one-row texture with one texel per value and alpha 1. The caller owns the returned
    // name and has to delete it.
    std::uint32_t halfFloatFrame(const std::vector<RGB>& values)
    {
        std::vector<float> texels;
        for (const auto& value : values)
            texels.insert(texels.end(), { float(value[0]), float(value[1]), float(value[2]), 1.0f });
        GLuint texture = 0;
        gl->glGenTextures(1, &texture);
        gl->glBindTexture(GL_TEXTURE_2D, texture);
        // Nearest: the rasteriser's texture coordinates are not exact
        // enough for a linear filter to leave a neighbour out entirely.
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, static_cast<GLsizei>(values.size()), 1, 0, GL_RGBA, GL_FLOAT,
            texels.data());
        gl->glBindTexture(GL_TEXTURE_2D, 0);
        return texture;
    }

    std::vector<RGB> readBack()
    {
        std::vector<float> pixels(static_cast<std::size_t>(width) * 4);
        // A single row needs no flipping, so the pixel at index i is the colour at index i; alpha
        // is dropped below.
        gl->glReadPixels(0, 0, width, 1, GL_RGBA, GL_FLOAT, pixels.data());
        std::vector<RGB> result;
        for (std::size_t index = 0; index < static_cast<std::size_t>(width); ++index)
            result.push_back({ pixels[index * 4], pixels[index * 4 + 1], pixels[index * 4 + 2] });
        return result;
    }

    // Compared after encoding, except near black, where the encoding's
    // steep start turns float rounding in the light itself (a few 1e-5 of
    // reference white, from the PQ round trip of saturated colours) into
    // visible differences of the code: there the light is compared.
    void expectNear(const std::vector<RGB>& drawn, const std::vector<RGB>& expected, double tolerance,
        const std::string& name)
    {
        // Undoes the 2.2 encoding. Negative codes are raised to 0 first, since pow of a negative
        // base with a fractional exponent is not a number, which would fail every comparison.
        const auto light = [](double code) { return std::pow(std::max(code, 0.0), 2.2); };
        // Runs over the expected list, so a shorter one checks just the leading colours. The
        // message takes its input from the fixture's colours, so both lists must keep that order.
        for (std::size_t index = 0; index < expected.size(); ++index)
            for (std::size_t channel = 0; channel < 3; ++channel) {
                const double code = drawn[index][channel];
                const double wanted = expected[index][channel];
                // Drawn 0.01 where 0 is wanted misses a tolerance of 2e-3, but its light is
                // 0.01^2.2, about 4e-5, and passes. From 0.05 upwards only the code itself counts.
                const bool close = std::abs(code - wanted) <= tolerance
                    || (wanted < 0.05 && std::abs(light(code) - light(wanted)) <= 2e-4);
                EXPECT_TRUE(close) << name << ": colour " << index << " (" << colours[index][0] << ", "
                                   << colours[index][1] << ", " << colours[index][2] << ") channel " << channel
                                   << " drawn " << code << ", expected " << wanted;
            }
    }

    // Follows the colour list, so adding a colour widens the frame, the target and the read-back
    // together.
    const int width = static_cast<int>(colours.size());
    test::OffscreenRenderTarget offscreen;
    QOpenGLExtraFunctions* gl = nullptr;
    GLuint frame = 0;
    FakeHost host;
    // Built from the host, which is therefore declared first and destroyed after it.
    FrameTextureDrawing drawing { host };
};

TEST_F(ColourShaders, ToneMappingMatchesTheReference)
{
    struct Case {
        const char* name;
        float peakNits;
        bool extended;
        double headroom;
    };
    // Reference white is 203 nits, so 406 is a peak of 2.0. The rows also cover the edges where
    // headroom must be ignored: a screen that has it but is not in extended use, and a headroom
    // below 1.
    const Case cases[] = {
        { "standard range, twice reference white", 406, false, 1 },
        { "standard range, 1000-nit content", 1000, false, 1 },
        { "standard range, extended screen not in use", 4000, false, 3 },
        { "extended, 1000 nits into headroom 2", 1000, true, 2 },
        { "extended, 4000 nits into headroom 4", 4000, true, 4 },
        { "extended, headroom below 1", 1000, true, 0.5 },
        { "extended, peak below reference white", 150, true, 2 },
    };
    for (const auto& test : cases) {
        host.extended = test.extended;
        host.headroom = test.headroom;
        // Frame and view have the same size, so each texel lands on one pixel without scaling.
        drawing.drawPublishedTexture(frame, { double(width), 1 }, test.peakNits);
        HDRPresentationReference::Uniforms uniforms;
        uniforms.peakNits = test.peakNits;
        // Mirrors the rule expected of the drawing: headroom 3 without extended output and
        // headroom 0.5 with it both count as 1.
        uniforms.headroom = test.extended && test.headroom > 1 ? test.headroom : 1;
        // The knee and peak of the curve are set just for extended output; the standard range
        // keeps the defaults of the reference's uniforms.
        if (test.extended) {
            const HDRPresentation::EETF eetf(test.peakNits, static_cast<float>(uniforms.headroom));
            uniforms.kneePQ = eetf.kneePQ;
            uniforms.peakPQ = eetf.peakPQ;
        }
        std::vector<RGB> expected;
        for (const auto& colour : colours)
            expected.push_back(HDRPresentationReference::presentRGB(colour, uniforms));
        // Checked after the draw and before the comparison, so a program that failed to build is
        // reported as such and not as a list of wrong colours.
        ASSERT_NE(drawing.hdrProgram(), 0u);
        expectNear(readBack(), expected, 2e-3, test.name);
    }
}

TEST_F(ColourShaders, PeakOfTheFrameLandsOnWhiteInTheStandardRange)
{
    drawing.drawPublishedTexture(frame, { double(width), 1 }, 406);
    const auto drawn = readBack();
    // Index 2 is the grey { 2, 2, 2 }: 2 × 203 = 406 nits, exactly the peak given to the draw.
    for (std::size_t channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(drawn[2][channel], 1.0, 1e-3) << "grey 2.0 at a 406-nit peak";
    HDRPresentationReference::Uniforms uniforms;
    uniforms.peakNits = 406;
    // Holds the reference to the same rule in plain double arithmetic, with a far tighter
    // tolerance than the GPU gets, so that an error shared by both would still show.
    const auto unit = HDRPresentationReference::unitBeforeEncoding({ 2, 2, 2 }, uniforms);
    EXPECT_NEAR(unit[0], 1.0, 1e-9);
}

TEST_F(ColourShaders, DisplayCodedFramesPassThroughOrThroughTheLookup)
{
    // A peak of 0 marks the frame as display-coded, so no tone mapping takes place.
    drawing.drawPublishedTexture(frame, { double(width), 1 }, 0);
    auto drawn = readBack();
    // Compares black and white only; the next check covers a colour with a channel above 1.
    expectNear(drawn, { { 0, 0, 0 }, { 1, 1, 1 } }, 1e-6, "copy");
    EXPECT_EQ(drawn[3], (RGB { 0.25, 0.5, 2 })) << "the copy program does not clamp a float frame";

    host.appliesColor = true;
    drawing.replaceDisplayColorProfile(DisplayColorProfile::fromICC(test::displayP3ProfileBytes()));
    // The draw after the profile change is what builds the lookup, so its state is asserted only
    // afterwards.
    drawing.drawPublishedTexture(frame, { double(width), 1 }, 0);
    ASSERT_EQ(drawing.colorLookup(), ColorLookupState::ready(DisplayLookupInput::sRGB));
    // The CPU side gets its table from the same builder. This test therefore covers how the shader
    // samples the table; whether the entries are right is a matter for the table's own tests.
    const auto lookup = DisplayColorLookupTable::build(DisplayLookupInput::sRGB, test::displayP3ProfileBytes());
    ASSERT_TRUE(lookup);
    std::vector<RGB> expected;
    for (const auto& colour : colours)
        expected.push_back(HDRPresentationReference::displayRGB(colour, *lookup));
    expectNear(readBack(), expected, 5e-3, "sRGB into a P3 display");
}

TEST_F(ColourShaders, ExtendedOutputOnAWideGamutDisplayCodesTheLookupInDisplayP3)
{
    host.appliesColor = true;
    host.extended = true;
    host.headroom = 2;
    const auto icc = test::displayP3ProfileBytes();
    drawing.replaceDisplayColorProfile(DisplayColorProfile::fromICC(icc));
    drawing.drawPublishedTexture(frame, { double(width), 1 }, 1000);
    // Extended output and a wide-gamut profile are both needed for this input; with either missing
    // the lookup would be built for sRGB.
    ASSERT_EQ(drawing.colorLookup(), ColorLookupState::ready(DisplayLookupInput::displayP3));

    const auto lookup = DisplayColorLookupTable::build(DisplayLookupInput::displayP3, icc);
    ASSERT_TRUE(lookup);
    // Peak and headroom have to equal those of the draw above, or the reference would follow a
    // different curve.
    const HDRPresentation::EETF eetf(1000, 2);
    HDRPresentationReference::Uniforms uniforms { true, 1000, 2, eetf.kneePQ, eetf.peakPQ, true };
    std::vector<RGB> expected;
    for (const auto& colour : colours)
        expected.push_back(HDRPresentationReference::presentRGB(colour, uniforms, *lookup));
    // The GPU filters the lookup with 8-bit weights.
    expectNear(readBack(), expected, 5e-3, "P3 extended");

    // Back to an 8-bit frame: the sRGB input needs a rebuild.
    drawing.drawPublishedTexture(frame, { double(width), 1 }, 0);
    // The host still reports an extended context and the same profile. The peak of 0 is all that
    // changed, and it alone has to bring the sRGB input back.
    EXPECT_EQ(drawing.colorLookup(), ColorLookupState::ready(DisplayLookupInput::sRGB));
}

TEST_F(ColourShaders, TheLookupIsSampledAtTexelCentres)
{
    // A lookup whose neighbouring texels differ wildly: any sample off a
    // texel centre would blend them.
    std::vector<float> table;
    // Yields multiples of 1/16 from 0 to 1. One step in red moves the value by 7/16 or, after
    // wrapping, by 10/16, far beyond the tolerance of 1e-5.
    const auto value = [](int r, int g, int b, int channel) {
        return static_cast<float>(((r * 7 + g * 3 + b * 5 + channel * 11) % 17) / 16.0);
    };
    for (int b = 0; b < 17; ++b)
        for (int g = 0; g < 17; ++g)
            for (int r = 0; r < 17; ++r)
                table.insert(table.end(), { value(r, g, b, 0), value(r, g, b, 1), value(r, g, b, 2), 1.0f });
    GLuint lookup = 0;
    gl->glGenTextures(1, &lookup);
    gl->glBindTexture(GL_TEXTURE_3D, lookup);
    // Linear filtering is what makes the test sensitive: nearest would snap a slightly misplaced
    // sample to the right texel and hide the error.
    gl->glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA32F, 17, 17, 17, 0, GL_RGBA, GL_FLOAT, table.data());
    const auto program = TexturePrograms::makeTextureProgram(*gl, TexturePrograms::oneLineVertex(),
        TexturePrograms::colorConversionFragment());
    ASSERT_NE(program, 0u);
    // Each channel in range is a multiple of 1/16 and so names a grid point: 0.25 × 16 = 4. Read
    // directly at coordinate 0.25, a 17-texel axis would mix a quarter of texel 3 into texel 4;
    // the centre lies at 4.5 / 17. The values 2 and -1 must clamp to texels 16 and 0.
    const std::vector<RGB> points { { 0, 0, 0 }, { 1, 1, 1 }, { 0.5, 0.25, 0.75 }, { 2, -1, 0.0625 } };
    const auto pointTexture = halfFloatFrame(points);
    // Four points need four pixels. The read-back still returns the full width, and the loop below
    // looks at the first four.
    gl->glViewport(0, 0, 4, 1);
    drawing.drawTexture(pointTexture, {}, program, lookup, 0, 1);
    const auto drawn = readBack();
    const std::array<std::array<int, 3>, 4> texels { { { 0, 0, 0 }, { 16, 16, 16 }, { 8, 4, 12 }, { 16, 0, 1 } } };
    for (std::size_t index = 0; index < texels.size(); ++index)
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(drawn[index][static_cast<std::size_t>(channel)],
                value(texels[index][0], texels[index][1], texels[index][2], channel), 1e-5)
                << "point " << index << " channel " << channel;
    // Created by this test and unknown to the fixture's clean-up, so they are deleted here while
    // the context is open.
    gl->glDeleteProgram(program);
    gl->glDeleteTextures(1, &lookup);
    gl->glDeleteTextures(1, &pointTexture);
}

} // namespace
} // namespace orvan
