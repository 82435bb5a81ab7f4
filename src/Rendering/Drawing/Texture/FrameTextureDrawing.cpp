/*
 * Draws one published frame into the current viewport by a framebuffer blit, a plain textured
 * quad, a quad through the display colour lookup or a tone-mapping quad. drawPublishedTexture is
 * the entry: it computes the fit, prepares the lookup, tries copyFrame, falls back to drawFrame,
 * and then runs the probe and the controls backdrop over the result. colorLookup_ decides when the
 * lookup texture has to be rebuilt. GL objects are created at first use and kept until
 * releaseGLObjects.
 */
#include "Rendering/Drawing/Texture/FrameTextureDrawing.hpp"

#include "Platform/Log.hpp"
#include "Rendering/Backdrop/ControlsBackdropAlpha.hpp"
#include "Rendering/Colour/DisplayColorLookupGrid.hpp"
#include "Rendering/Colour/DisplayColorLookupTable.hpp"
#include "Rendering/Colour/HDR/HDRPresentation.hpp"
#include "Rendering/Colour/HDR/HDRProbe.hpp"
#include "Rendering/Drawing/Shaders/TexturePrograms.hpp"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

#include <array>

namespace orvan {

FrameTextureDrawing::FrameTextureDrawing(FrameTextureDrawingHost& host)
    : host_(host)
{
}

QOpenGLExtraFunctions& FrameTextureDrawing::gl() const
{
    return *QOpenGLContext::currentContext()->extraFunctions();
}

bool FrameTextureDrawing::replaceDisplayColorProfile(std::optional<DisplayColorProfile> profile)
{
    // Compared before the move below overwrites profile_; the new profile is stored even when the
    // ICC bytes match.
    const bool same = sameICCData(profile_, profile);
    profile_ = std::move(profile);
    if (same)
        return false;
    // Only the state changes here. The texture object stays and is refilled by the next
    // uploadColorLookup.
    colorLookup_ = profile_ && profile_->iccData ? ColorLookupState::needsUpload() : ColorLookupState::unavailable();
    return true;
}

DisplayLookupInput FrameTextureDrawing::lookupInput(float peakNits) const
{
    // The first argument is true only for a frame with a peak while the extended context is
    // current; with peakNits 0 the host is not asked.
    return displayLookupInput(peakNits > 0 && host_.isExtendedContextCurrent(), profile_);
}

bool FrameTextureDrawing::prepareColorLookupIfNeeded(DisplayLookupInput input)
{
    const auto preparation = colorLookup_.preparationFor(input);
    if (!preparation.rebuild)
        return preparation.ready;
    // The program comes before the upload, so no table is built when the program fails. It is
    // required even for a frame that is then drawn with the HDR program.
    if (!profile_ || !prepareColorConversionProgram() || !uploadColorLookup(input)) {
        // Returning false makes drawPublishedTexture draw this frame without the lookup; the state
        // remembers which input failed.
        colorLookup_ = ColorLookupState::failed(input);
        return false;
    }
    colorLookup_ = ColorLookupState::ready(input);
    return true;
}

bool FrameTextureDrawing::uploadColorLookup(DisplayLookupInput input)
{
    if (!profile_ || !profile_->iccData)
        return false;
    const auto table = DisplayColorLookupTable::build(input, *profile_->iccData);
    if (!table)
        return false;
    auto& functions = gl();
    // One texture name serves all rebuilds, as glTexImage3D below replaces its contents.
    if (colorLookupTexture_ == 0)
        functions.glGenTextures(1, &colorLookupTexture_);
    if (colorLookupTexture_ == 0)
        return false;
    constexpr GLsizei size = DisplayColorLookupGrid::size;
    functions.glBindTexture(GL_TEXTURE_3D, colorLookupTexture_);
    functions.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    functions.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamping keeps colours at the edge of the grid from blending with the opposite edge under
    // linear filtering.
    functions.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    functions.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    functions.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    // Reads size * size * size texels of four floats each, so the table must be built for the same
    // grid size.
    functions.glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA, size, size, size, 0, GL_RGBA, GL_FLOAT, table->data());
    functions.glBindTexture(GL_TEXTURE_3D, 0);
    return true;
}

bool FrameTextureDrawing::prepareColorConversionProgram()
{
    if (colorConversionProgram_ != 0)
        return true;
    colorConversionProgram_ = TexturePrograms::makeTextureProgram(gl(), TexturePrograms::oneLineVertex(),
        TexturePrograms::colorConversionFragment());
    return colorConversionProgram_ != 0;
}

std::uint32_t FrameTextureDrawing::makeTextureCopyProgram()
{
    if (textureCopyProgram_ == 0)
        textureCopyProgram_ = TexturePrograms::makeTextureProgram(gl(), TexturePrograms::oneLineVertex(),
            TexturePrograms::copyFragment());
    return textureCopyProgram_;
}

void FrameTextureDrawing::drawPublishedTexture(std::uint32_t texture, FrameRenderSize frameSize, float peakNits)
{
    auto& functions = gl();
    // The viewport is taken from GL state, so it must be set before this call; entries 2 and 3 are
    // its width and height.
    std::array<GLint, 4> viewport {};
    functions.glGetIntegerv(GL_VIEWPORT, viewport.data());
    // A 1920 x 800 frame in a 1920 x 1080 viewport gives scaleX 1 and scaleY about 0.74 (1.778 /
    // 2.4), which leaves bars above and below.
    const auto fit = FrameTextureFit::fit(viewport[2], viewport[3], frameSize);
    // Under a software renderer every full-view pass costs as much as the
    // engine's own scaling: the black bars are cleared only where the frame
    // leaves some, and a frame rendered at the view's size is copied texel
    // for pixel (the same pixels linear filtering gives at texel centres),
    // by a blit where no colour lookup or tone mapping applies.
    const bool coversView = fit.scaleX == 1 && fit.scaleY == 1;
    if (!coversView) {
        functions.glClearColor(0, 0, 0, 1);
        functions.glClear(GL_COLOR_BUFFER_BIT);
    }
    // Equal aspect is not enough: a 1280 x 720 frame covers a 1920 x 1080 view but still has to be
    // scaled.
    const bool exact = coversView && frameSize.width == viewport[2] && frameSize.height == viewport[3];

    const bool extendedCurrent = host_.isExtendedContextCurrent();
    const bool extendedInUse = peakNits > 0 && extendedCurrent;
    if (peakNits == 0 && extendedCurrent)
        host_.setExtendedOutput(false);
    // The setting is asked first, so while it is off no table or conversion program is built.
    const bool lookupReady = host_.appliesDisplayColor() && prepareColorLookupIfNeeded(lookupInput(peakNits));

    // Stays true on the blit path, so a copied frame still gets the probe and the backdrop.
    bool drawnOver = true;
    // When copyFrame fails, the quad path below draws the same frame.
    bool drawn = exact && peakNits == 0 && !lookupReady && copyFrame(texture, viewport);
    if (!drawn) {
        bindPixelExactSampler(exact);
        drawn = drawFrame(texture, fit, peakNits, extendedInUse, lookupReady, drawnOver);
        // A bound sampler overrides the parameters of whatever texture is used on unit 0 next, so
        // it must not outlive this draw.
        bindPixelExactSampler(false);
    }
    // Without a program the frame area stays black.
    if (!drawn && coversView) {
        // With no bars nothing was cleared earlier, so old framebuffer contents would show
        // through.
        functions.glClearColor(0, 0, 0, 1);
        functions.glClear(GL_COLOR_BUFFER_BIT);
    }
    if (!drawnOver)
        return;

    const std::array<int, 4> area { viewport[0], viewport[1], viewport[2], viewport[3] };
    // Runs before the backdrop is drawn, so the probe reads the frame's own pixel.
    if (HDRProbe::isEnabled() && area[2] > 0 && area[3] > 0)
        probe(area, fit, peakNits);
    // The backdrop decides the policy side itself; this only spares the call
    // while the strip is hidden.
    if (ControlsBackdropAlpha::isVisible(host_.controlsBackdropAlpha()))
        host_.drawControlsBackdrop({ texture, peakNits, fit, area, lookupReady ? colorLookupTexture_ : 0 });
}

// On the HDR path drawnOver also tells whether tone mapping ran: a frame that fell back to the
// plain copy counts as drawn, but with drawnOver false.
bool FrameTextureDrawing::drawFrame(std::uint32_t texture, FrameTextureFit fit, float peakNits, bool extendedInUse,
    bool lookupReady, bool& drawnOver)
{
    if (peakNits > 0) {
        drawnOver = drawHDR(texture, fit, peakNits, extendedInUse, lookupReady);
        // drawHDR's fallback has already tried to build the copy program, so a non-zero name means
        // the plain copy was drawn.
        return drawnOver || textureCopyProgram_ != 0;
    }
    const std::uint32_t program = lookupReady ? colorConversionProgram_ : makeTextureCopyProgram();
    drawTexture(texture, fit, program, lookupReady ? colorLookupTexture_ : 0, 0, 1);
    return program != 0;
}

// The slot holds the picture upright, as the view's framebuffer does: a
// blit of the same size is a plain copy, which a software renderer does
// without a pass of a program over every pixel.
bool FrameTextureDrawing::copyFrame(std::uint32_t texture, const std::array<GLint, 4>& viewport)
{
    auto& functions = gl();
    // Indexing inserts 0 for a context seen for the first time, which then gets a framebuffer of
    // its own.
    auto& copySource = copySources_[QOpenGLContext::currentContext()];
    if (copySource == 0)
        functions.glGenFramebuffers(1, &copySource);
    if (copySource == 0)
        return false;
    // Qt may draw a view into a framebuffer other than 0, so the binding is saved and put back
    // rather than reset.
    GLint previous = 0;
    functions.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    // Only the read binding changes; the draw binding stays the view's and receives the blit.
    functions.glBindFramebuffer(GL_READ_FRAMEBUFFER, copySource);
    functions.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = functions.glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        const auto [x, y, width, height] = viewport;
        // A viewport of 10, 20, 640, 360 is filled from (10, 20) to (650, 380), while the source
        // starts at its own origin.
        functions.glBlitFramebuffer(0, 0, width, height, x, y, x + width, y + height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    // The slot's texture is the render thread's to delete or reallocate.
    functions.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    functions.glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    return complete;
}

// A sampler object overrides the texture's filtering without changing the slot's texture itself.
// Passing false unbinds unit 0, and does nothing before the first exact draw has created the
// sampler.
void FrameTextureDrawing::bindPixelExactSampler(bool exact)
{
    auto& functions = gl();
    if (!exact) {
        if (pixelExactSampler_ != 0)
            functions.glBindSampler(0, 0);
        return;
    }
    if (pixelExactSampler_ == 0) {
        functions.glGenSamplers(1, &pixelExactSampler_);
        functions.glSamplerParameteri(pixelExactSampler_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        functions.glSamplerParameteri(pixelExactSampler_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        functions.glSamplerParameteri(pixelExactSampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        functions.glSamplerParameteri(pixelExactSampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    functions.glBindSampler(0, pixelExactSampler_);
}

// False when the HDR program cannot be built: the frame was drawn plainly
// instead, and nothing more is drawn over it.
bool FrameTextureDrawing::drawHDR(std::uint32_t texture, FrameTextureFit fit, float peakNits, bool extendedInUse,
    bool lookupReady)
{
    if (hdrProgram_ == 0)
        hdrProgram_ = TexturePrograms::makeTextureProgram(gl(), TexturePrograms::multiLineVertex(),
            HDRPresentation::fragment());
    if (hdrProgram_ == 0) {
        host_.setExtendedOutput(false);
        // Passing peak 0 keeps drawTexture from setting the HDR uniforms on the copy program, and
        // the lookup is left out as well.
        drawTexture(texture, fit, makeTextureCopyProgram(), 0, 0, 1);
        return false;
    }
    const double headroom = extendedInUse ? host_.screenExtendedRange() : 1.0;
    drawTexture(texture, fit, hdrProgram_, lookupReady ? colorLookupTexture_ : 0, peakNits, headroom);
    return true;
}

void FrameTextureDrawing::drawTexture(std::uint32_t texture, FrameTextureFit fit, std::uint32_t program,
    std::uint32_t lookupTexture, float peakNits, double headroom)
{
    if (program == 0)
        return;
    auto& functions = gl();
    functions.glUseProgram(program);
    // glUniform calls act on the program in use, so this has to follow glUseProgram.
    if (peakNits > 0)
        setHDRUniforms(program, peakNits, headroom, lookupTexture);
    functions.glActiveTexture(GL_TEXTURE0);
    functions.glBindTexture(GL_TEXTURE_2D, texture);
    functions.glUniform1i(functions.glGetUniformLocation(program, "frame"), 0);
    if (lookupTexture != 0) {
        functions.glActiveTexture(GL_TEXTURE1);
        functions.glBindTexture(GL_TEXTURE_3D, lookupTexture);
        // With a peak, setHDRUniforms has already pointed the lookup sampler at unit 1.
        if (peakNits == 0)
            functions.glUniform1i(functions.glGetUniformLocation(program, "lookup"), 1);
        // Leaves unit 0 active, so later binds do not land on the lookup's unit.
        functions.glActiveTexture(GL_TEXTURE0);
    }
    // Corners run bottom left, bottom right, top left, top right, the order a four-vertex strip
    // needs. With scaleX 0.75 the quad spans -0.75 to 0.75 across.
    const GLfloat positions[] = { -fit.scaleX, -fit.scaleY, fit.scaleX, -fit.scaleY,
        -fit.scaleX, fit.scaleY, fit.scaleX, fit.scaleY };
    static const GLfloat coordinates[] = { 0, 0, 1, 0, 0, 1, 1, 1 };
    // Client-side arrays: no buffer may be bound.
    functions.glBindBuffer(GL_ARRAY_BUFFER, 0);
    // With no buffer bound the last argument is a client pointer, read when glDrawArrays runs, so
    // positions must live until then.
    functions.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions);
    functions.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, coordinates);
    functions.glEnableVertexAttribArray(0);
    functions.glEnableVertexAttribArray(1);
    functions.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    functions.glDisableVertexAttribArray(0);
    functions.glDisableVertexAttribArray(1);
    functions.glUseProgram(0);
}

void FrameTextureDrawing::setHDRUniforms(std::uint32_t program, float peakNits, double headroom,
    std::uint32_t lookupTexture)
{
    auto& functions = gl();
    // Set even without a lookup texture: a 3D sampler left on unit 0 would share it with the 2D
    // frame sampler, which GL rejects at the draw.
    functions.glUniform1i(functions.glGetUniformLocation(program, "lookup"), 1);
    functions.glUniform1i(functions.glGetUniformLocation(program, "appliesColorLookup"), lookupTexture != 0 ? 1 : 0);
    functions.glUniform1f(functions.glGetUniformLocation(program, "peakNits"), peakNits);
    // Written as a negation so that a NaN peak stops here too.
    if (!(peakNits > 0))
        return;
    // A screen that reports less than 1 (or nothing usable) still shows
    // reference white.
    const double usableHeadroom = headroom > 1.0 ? headroom : 1.0;
    // A reported 0.8 or NaN goes out as 1, while 2.5 stays 2.5.
    functions.glUniform1f(functions.glGetUniformLocation(program, "headroom"), static_cast<float>(usableHeadroom));
    float knee = 0;
    float peak = 0;
    // For a program other than hdrProgram_ both values stay 0, even in the extended context.
    if (program == hdrProgram_ && host_.isExtendedContextCurrent()) {
        const HDRPresentation::EETF eetf(peakNits, static_cast<float>(usableHeadroom));
        knee = eetf.kneePQ;
        peak = eetf.peakPQ;
    }
    functions.glUniform2f(functions.glGetUniformLocation(program, "pqRange"), knee, peak);
    // drawPublishedTexture picks the table with the same lookupInput call, so shader and table
    // agree on the input.
    functions.glUniform1i(functions.glGetUniformLocation(program, "usesP3"),
        lookupInput(peakNits) == DisplayLookupInput::displayP3 ? 1 : 0);
}

void FrameTextureDrawing::probe(const std::array<int, 4>& viewport, FrameTextureFit fit, float peakNits)
{
    auto& functions = gl();
    // The sample lies 11/24 of the frame's half-extent right of centre, so side bars do not reach
    // it: scaleX 1 and width 1920 give (0.458 + 0.5) * 1920, about column 1840.
    const float across = (fit.scaleX * 11.0f / 24.0f + 0.5f) * static_cast<float>(viewport[2]);
    const int x = viewport[0] + static_cast<int>(across);
    const int y = viewport[1] + viewport[3] / 2;
    GLint redBits = 0;
    functions.glGetIntegerv(GL_RED_BITS, &redBits);
    std::array<GLfloat, 4> pixel {};
    // Reading back makes the CPU wait for the GPU, a stall for each frame drawn while the probe is
    // enabled.
    functions.glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, pixel.data());
    Log::writeLine(HDRProbe::line(peakNits, host_.screenExtendedRange(), redBits, host_.wantsExtendedSurface(),
        host_.wantsExtendedLayerContent(), pixel[0]));
}

// Without a current context nothing is deleted and the names are kept. Otherwise each name goes
// back to 0, so a repeated call deletes nothing.
void FrameTextureDrawing::releaseGLObjects()
{
    if (!QOpenGLContext::currentContext())
        return;
    auto& functions = gl();
    for (auto* program : { &textureCopyProgram_, &colorConversionProgram_, &hdrProgram_ }) {
        if (*program != 0)
            functions.glDeleteProgram(*program);
        *program = 0;
    }
    if (colorLookupTexture_ != 0)
        functions.glDeleteTextures(1, &colorLookupTexture_);
    colorLookupTexture_ = 0;
    if (pixelExactSampler_ != 0)
        functions.glDeleteSamplers(1, &pixelExactSampler_);
    pixelExactSampler_ = 0;
    // Those of other contexts go with their contexts.
    const auto own = copySources_.find(QOpenGLContext::currentContext());
    if (own != copySources_.end() && own->second != 0)
        functions.glDeleteFramebuffers(1, &own->second);
    copySources_.clear();
}

} // namespace orvan
