/*
 * Reads the frame last drawn on the main surface back from its framebuffer and condenses it into a
 * hash, a row of brightness values and colour samples. The slot's details are first copied out of
 * the pipeline state, then checked, and only then is OpenGL touched. All of this runs inside one
 * performRenderAPI call, whose current context does the reading.
 */
#include "Rendering/Drawing/DrawnFrameFingerprint.hpp"

#include "Rendering/Pipeline/MPVFramePipeline.hpp"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvan {

namespace {

struct Target {
    FramePublicationOrigin origin;
    std::uint64_t serial = 0;
    std::uint32_t framebuffer = 0;
    FrameRenderSize size;
    float peakNits = 0;
};

// A slot side as a pixel count; 0 when it is none.
int pixels(double side)
{
    // A fraction is cut off, so 1919.8 gives 1919. NaN, infinity, sizes below 1 and sizes above
    // 65536 give 0, which read() turns into no result.
    if (!std::isfinite(side) || side < 1)
        return 0;
    if (side > 65536)
        return 0;
    return static_cast<int>(side);
}

// Maps a fraction to an index from 0 to extent - 1, for an extent of at least 1. With 1920 pixels,
// 0.5 gives 960 and 1.0 gives 1919 rather than one past the end; negative values and NaN give 0.
int position(double fraction, int extent)
{
    const double scaled = fraction * extent;
    if (!(scaled >= 0))
        return 0;
    if (scaled >= extent - 1)
        return extent - 1;
    return static_cast<int>(scaled);
}

} // namespace

std::uint64_t DrawnFrameFingerprint::fnv1a(const std::uint8_t* bytes, std::size_t count)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t index = 0; index < count; ++index) {
        hash ^= bytes[index];
        hash *= 1099511628211ull;
    }
    return hash;
}

std::optional<DrawnFrameFingerprint> DrawnFrameFingerprint::read(MPVFramePipeline& pipeline,
    const std::vector<Point>& points)
{
    return pipeline.performRenderAPI([&]() -> std::optional<DrawnFrameFingerprint> {
        const auto target = pipeline.inspect([](const FramePipelineState& state) -> std::optional<Target> {
            const auto& selection = state.drawnPresentation.main;
            if (!selection || !state.isValidSlot(selection->slot))
                return std::nullopt;
            const auto& slot = state.slot(selection->slot);
            const auto* publication = slot.content.publication();
            // Slots are reused, so a valid index is not enough: the serial shows whether the slot
            // still holds the frame that was drawn.
            if (!publication || publication->serial != selection->publicationSerial)
                return std::nullopt;
            return Target { publication->origin, publication->serial, slot.framebuffer, slot.size, slot.peakNits };
        });
        auto* context = QOpenGLContext::currentContext();
        if (!target || !context)
            return std::nullopt;
        const int width = pixels(target->size.width);
        const int height = pixels(target->size.height);
        if (width <= 0 || height <= 0 || target->framebuffer == 0)
            return std::nullopt;

        auto& gl = *context->functions();
        // The binding is put back after the last read, so later rendering finds the framebuffer it
        // had bound. The early returns all come before this point.
        GLint previous = 0;
        gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
        gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Reading as bytes clamps each channel to 0 to 1. Values above 1.0 in a float frame
        // therefore look alike to the hash; the samples below are read as floats.
        gl.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());

        DrawnFrameFingerprint result;
        result.serial = target->serial;
        result.origin = target->origin;
        result.peakNits = target->peakNits;
        for (const auto& point : points) {
            std::array<GLfloat, 4> pixel {};
            // The slot holds the picture upright: rows count from its bottom.
            gl.glReadPixels(position(point.x, width), height - 1 - position(point.y, height), 1, 1, GL_RGBA, GL_FLOAT,
                pixel.data());
            result.rgbSamples.push_back({ pixel[0], pixel[1], pixel[2] });
        }
        if (previous >= 0)
            gl.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));

        result.pixelHash = fnv1a(bytes.data(), bytes.size());
        // Picks the middle row counted from the top: for a height of 1080 this is 539 from the
        // bottom.
        const std::size_t row = static_cast<std::size_t>(height - 1 - height / 2);
        for (int index = 0; index < 16; ++index) {
            // Takes the centre of each of 16 equal segments: a width of 1920 gives columns 60, 180
            // and so on up to 1860.
            const int column = std::min(width * (2 * index + 1) / 32, width - 1);
            const auto* pixel = &bytes[(row * static_cast<std::size_t>(width) + static_cast<std::size_t>(column)) * 4];
            result.horizontalLuminance[static_cast<std::size_t>(index)]
                = static_cast<std::uint8_t>((pixel[0] + pixel[1] + pixel[2]) / 3);
        }
        return result;
    });
}

} // namespace orvan
