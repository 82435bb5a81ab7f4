/*
 * Draws the control strip's backdrop in passes over the view's finished frame. draw() settles the
 * layout and programs first; the video is then shrunk into source_, blurred across into scratch_
 * and blurred down into top_ or back into source_, and the composite mixes the results into the
 * view's framebuffer. source_ thus changes meaning during a draw, which fixes the order of the
 * passes. The passes also hand OpenGL state to each other, such as the active texture unit and the
 * viewport.
 */
#include "Rendering/Backdrop/Blur/ControlsBackdropBlur.hpp"

#include "Rendering/Backdrop/Blur/ControlsGaussianKernel.hpp"
#include "Rendering/Backdrop/ControlsBackdropAlpha.hpp"
#include "Rendering/Backdrop/ControlsBackdropPrograms.hpp"
#include "Rendering/Backdrop/ControlsBackdropTone.hpp"
#include "Rendering/Drawing/Shaders/TexturePrograms.hpp"
#include "Rendering/Drawing/Texture/FrameTextureDrawing.hpp"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

namespace orvan {

namespace {

QOpenGLExtraFunctions& currentFunctions()
{
    // Dereferences the current context at once, so callers need one; the release methods test for
    // it first.
    return *QOpenGLContext::currentContext()->extraFunctions();
}

bool buildIfNeeded(QOpenGLExtraFunctions& gl, std::uint32_t& program, const std::string& fragment)
{
    if (program == 0)
        program = TexturePrograms::makeTextureProgram(gl, TexturePrograms::multiLineVertex(), fragment);
    return program != 0;
}

GLint uniform(QOpenGLExtraFunctions& gl, std::uint32_t program, const char* name)
{
    // A name the program does not use gives -1, which the glUniform calls silently ignore.
    return gl.glGetUniformLocation(program, name);
}

} // namespace

// One draw of the backdrop: its input, layout and what must be put back.
struct ControlsBackdropBlur::Pass {
    // The references point at draw()'s arguments and local layout, so a pass must not outlive that
    // call.
    QOpenGLExtraFunctions& gl;
    const ControlsBackdropInput& input;
    const ControlsBackdropLayout& layout;
    GLint framebuffer = 0;
};

ControlsBackdropBlur::ControlsBackdropBlur(FrameTextureDrawing& drawing)
    : drawing_(drawing)
{
}

bool ControlsBackdropBlur::draw(const ControlsBackdropInput& input, const ControlsBackdropViewState& view,
    const ControlsBackdropSettings& settings)
{
    // This and the next early returns come before any binding is changed, so they have nothing to
    // restore.
    if (settings.usesSystemBackgroundBlur || !ControlsBackdropAlpha::isVisible(view.alpha))
        return false;
    std::optional<ControlsBackdropLayout::Size> kept;
    // During a live resize the layout is told the present surface size; before the first blur
    // there is none to offer.
    if (view.inLiveResize && source_.width > 0)
        kept = ControlsBackdropLayout::Size { source_.width, source_.height };
    const auto layout = ControlsBackdropLayout::make(input.viewport[2], input.viewport[3], view.backingScale,
        input.fit.scaleY, settings, kept);
    if (!layout)
        return false;
    auto& gl = currentFunctions();
    if (!buildIfNeeded(gl, compositeProgram_, ControlsBackdropPrograms::compositeFragment()))
        return false;

    Pass pass { gl, input, *layout };
    // The view's framebuffer need not be 0, so its binding is read before the passes bind their
    // own.
    gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &pass.framebuffer);
    // The downsample and blur passes bind their input to whichever unit is active and sample from
    // unit 0.
    gl.glActiveTexture(GL_TEXTURE0);
    if (layout->blurs()) {
        if (!prepareBlurPasses(*layout)) {
            restore(pass);
            return false;
        }
        drawDownsample(pass);
        if (layout->hasTwoRadii) {
            // Both blurs read the downsampled video from source_, and the bottom one overwrites
            // it. In the other order the top would blur an already blurred picture.
            drawBlur(pass, layout->topRadius, top_);
            drawBlur(pass, layout->bottomRadius, source_);
        } else {
            drawBlur(pass, layout->maximumRadius, source_);
        }
    }
    drawComposite(pass, view.alpha, settings);
    return true;
}

bool ControlsBackdropBlur::prepareBlurPasses(const ControlsBackdropLayout& layout)
{
    auto& gl = currentFunctions();
    if (!buildIfNeeded(gl, downsampleProgram_, ControlsBackdropPrograms::downsampleFragment())
        || !buildIfNeeded(gl, gaussianProgram_, ControlsBackdropPrograms::gaussianFragment()))
        return false;
    const auto [width, height] = layout.blurSize;
    // All surfaces get the same size, which lets the blur passes share one viewport; top_ is
    // needed only for a second radius.
    return source_.prepare(gl, width, height) && scratch_.prepare(gl, width, height)
        && (!layout.hasTwoRadii || top_.prepare(gl, width, height));
}

void ControlsBackdropBlur::drawDownsample(const Pass& pass)
{
    auto& gl = pass.gl;
    const auto& layout = pass.layout;
    const auto& fit = pass.input.fit;
    // Each pass into a surface must replace its old contents, not mix with them.
    gl.glDisable(GL_BLEND);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, source_.framebuffer);
    gl.glViewport(0, 0, source_.width, source_.height);
    gl.glUseProgram(downsampleProgram_);
    gl.glBindTexture(GL_TEXTURE_2D, pass.input.frameTexture);
    gl.glUniform1i(uniform(gl, downsampleProgram_, "frame"), 0);
    drawing_.setHDRUniforms(downsampleProgram_, pass.input.peakNits, 1.0, pass.input.lookupTexture);
    if (pass.input.lookupTexture != 0) {
        gl.glActiveTexture(GL_TEXTURE1);
        gl.glBindTexture(GL_TEXTURE_3D, pass.input.lookupTexture);
        // Back to unit 0, where the blur passes bind their textures.
        gl.glActiveTexture(GL_TEXTURE0);
    }
    gl.glUniform2f(uniform(gl, downsampleProgram_, "videoScale"), fit.scaleX, fit.scaleY);
    gl.glUniform1f(uniform(gl, downsampleProgram_, "sourceRegionFraction"), layout.sourceFraction);
    // A quarter of a blur texel, in the video's texture coordinates.
    const float offsetX = source_.width == layout.width ? 0.0f : 0.25f / (static_cast<float>(source_.width) * fit.scaleX);
    // An axis that is not reduced needs no prefilter. The surface's rows span only sourceFraction
    // of the picture, hence the extra factor: 100 rows over a fraction of 0.25 at scale 1 give
    // 0.000625.
    const float offsetY = source_.height == layout.rows
        ? 0.0f
        : layout.sourceFraction * 0.25f / (static_cast<float>(source_.height) * fit.scaleY);
    gl.glUniform2f(uniform(gl, downsampleProgram_, "prefilterOffset"), offsetX, offsetY);
    drawFullTextureQuad(gl);
}

// Blurs source_ across into scratch_, then scratch_ down into the destination. The destination may
// be source_ itself, because the second run no longer reads it; sampling a texture while drawing
// into it is undefined. The viewport is the one drawDownsample() set.
void ControlsBackdropBlur::drawBlur(const Pass& pass, double radius, const ControlsBlurSurface& destination)
{
    auto& gl = pass.gl;
    // Held as doubles so that 1 / width below is a fraction and not an integer 0.
    const double width = source_.width;
    const double height = source_.height;
    gl.glUseProgram(gaussianProgram_);
    gl.glUniform1i(uniform(gl, gaussianProgram_, "frame"), 0);
    const auto run = [&](const ControlsBlurSurface& target, std::uint32_t texture, float stepX, float stepY,
                         const ControlsGaussianKernel& kernel) {
        gl.glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        gl.glBindTexture(GL_TEXTURE_2D, texture);
        gl.glUniform2f(uniform(gl, gaussianProgram_, "texelStep"), stepX, stepY);
        gl.glUniform1f(uniform(gl, gaussianProgram_, "gaussianCenterWeight"), kernel.centerWeight);
        gl.glUniform1i(uniform(gl, gaussianProgram_, "gaussianPairCount"), kernel.pairCount);
        if (kernel.pairCount > 0)
            gl.glUniform2fv(uniform(gl, gaussianProgram_, "gaussianPairs[0]"), kernel.pairCount, kernel.pairs.data());
        drawFullTextureQuad(gl);
    };
    // The radius is given at the layout's size and scaled to surface texels: 40 across a width of
    // 1920 becomes 10 on a surface 480 wide. Each axis uses its own ratio, so unequal reductions
    // still blur equally far.
    run(scratch_, source_.texture, static_cast<float>(1 / width), 0,
        ControlsGaussianKernel(width * radius / pass.layout.width));
    run(destination, scratch_.texture, 0, static_cast<float>(1 / height),
        ControlsGaussianKernel(height * radius / pass.layout.rows));
}

void ControlsBackdropBlur::drawComposite(const Pass& pass, double alpha, const ControlsBackdropSettings& settings)
{
    auto& gl = pass.gl;
    const auto& input = pass.input;
    const auto& layout = pass.layout;
    const auto [x, y, width, height] = input.viewport;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(pass.framebuffer));
    gl.glViewport(x, y, width, height);
    const auto program = compositeProgram_;
    gl.glUseProgram(program);

    // A radius of 0 leaves that edge sharp, so the frame itself stands in for a blurred copy. With
    // a single blur, its result is in source_ whichever edge uses it.
    const bool sharpTop = layout.topRadius == 0;
    const bool sharpBottom = layout.bottomRadius == 0;
    const auto topTexture = sharpTop ? input.frameTexture : layout.hasTwoRadii ? top_.texture
                                                                               : source_.texture;
    // Goes to unit 0, still active from the earlier passes. Units 2 and 3 take the bottom texture
    // and the video, while unit 1 stays with the lookup table as in the downsample.
    gl.glBindTexture(GL_TEXTURE_2D, topTexture);
    gl.glActiveTexture(GL_TEXTURE2);
    gl.glBindTexture(GL_TEXTURE_2D, sharpBottom ? input.frameTexture : source_.texture);
    gl.glActiveTexture(GL_TEXTURE3);
    gl.glBindTexture(GL_TEXTURE_2D, input.frameTexture);
    gl.glActiveTexture(GL_TEXTURE1);
    gl.glBindTexture(GL_TEXTURE_3D, input.lookupTexture);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glUniform1i(uniform(gl, program, "topBackdrop"), 0);
    gl.glUniform1i(uniform(gl, program, "bottomBackdrop"), 2);
    gl.glUniform1i(uniform(gl, program, "video"), 3);
    drawing_.setHDRUniforms(program, input.peakNits, 1.0, input.lookupTexture);

    // Compares the radii themselves, so a sharp edge opposite a blurred one also counts as two.
    gl.glUniform1i(uniform(gl, program, "hasTwoBlurRadii"), layout.topRadius != layout.bottomRadius ? 1 : 0);
    gl.glUniform2f(uniform(gl, program, "sharpEndpoints"), sharpTop ? 1.0f : 0.0f, sharpBottom ? 1.0f : 0.0f);
    gl.glUniform2f(uniform(gl, program, "videoScale"), input.fit.scaleX, input.fit.scaleY);
    gl.glUniform1f(uniform(gl, program, "sourceRegionFraction"), layout.sourceFraction);
    gl.glUniform1f(uniform(gl, program, "overlayAlpha"), static_cast<float>(alpha));
    // The centre of the band's lowest row and the distance to its highest: a band of 101 rows at y
    // 0 gives 0.5 and 100. The distance is at least 1, so a band of one row does not yield 0.
    gl.glUniform2f(uniform(gl, program, "backdropRows"), static_cast<float>(y) + 0.5f,
        static_cast<float>(layout.band - 1 > 1 ? layout.band - 1 : 1));
    const auto tone = ControlsBackdropTone::make(settings);
    gl.glUniform2f(uniform(gl, program, "toneKnees"), tone.shadowKnee, tone.highlightKnee);
    // These pairs put the bottom value first, unlike sharpEndpoints, which starts with the top.
    gl.glUniform2f(uniform(gl, program, "blackLifts"), tone.bottomBlackLift, tone.topBlackLift);
    gl.glUniform2f(uniform(gl, program, "whiteReductions"), tone.bottomWhiteReduction, tone.topWhiteReduction);

    // The quad still spans the whole viewport, which keeps its coordinates those of the full view;
    // the scissor confines the drawing to the band.
    gl.glEnable(GL_SCISSOR_TEST);
    gl.glScissor(x, y, width, layout.band);
    gl.glEnable(GL_BLEND);
    // Mixes the band by its alpha over the frame already in the framebuffer.
    gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    drawFullTextureQuad(gl);
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_SCISSOR_TEST);
    restore(pass);
}

// Serves the failed preparation as well as the finished composite. Texture bindings and the blend
// function are left as the passes set them.
void ControlsBackdropBlur::restore(const Pass& pass)
{
    const auto [x, y, width, height] = pass.input.viewport;
    pass.gl.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(pass.framebuffer));
    pass.gl.glViewport(x, y, width, height);
    pass.gl.glUseProgram(0);
}

void ControlsBackdropBlur::drawFullTextureQuad(QOpenGLExtraFunctions& gl)
{
    static const GLfloat positions[] = { -1, -1, 1, -1, -1, 1, 1, 1 };
    static const GLfloat coordinates[] = { 0, 0, 1, 0, 0, 1, 1, 1 };
    // Client-side arrays: no buffer may be bound.
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Attribute 0 is the position and 1 the texture coordinate, with 0,0 at the bottom left; the
    // programs' shared vertex shader has to agree.
    gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions);
    gl.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, coordinates);
    gl.glEnableVertexAttribArray(0);
    gl.glEnableVertexAttribArray(1);
    gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // An array left enabled would be read by later draws that do not set it.
    gl.glDisableVertexAttribArray(0);
    gl.glDisableVertexAttribArray(1);
}

void ControlsBackdropBlur::releaseSurfaces()
{
    for (auto* surface : { &source_, &scratch_, &top_ }) {
        // Without a current context the names cannot be deleted, but they
        // must not be used in the next one either.
        if (QOpenGLContext::currentContext())
            surface->release(currentFunctions());
        *surface = {};
    }
}

void ControlsBackdropBlur::releaseGLObjects()
{
    // Unlike releaseSurfaces(), this keeps all names when no context is current.
    if (!QOpenGLContext::currentContext())
        return;
    releaseSurfaces();
    auto& gl = currentFunctions();
    for (auto* program : { &downsampleProgram_, &gaussianProgram_, &compositeProgram_ }) {
        if (*program != 0)
            gl.glDeleteProgram(*program);
        *program = 0;
    }
}

} // namespace orvan
