#pragma once

// The frame number a bench clip's picture carries as a 12-bit code along its
// bottom edge (cell i white when bit i is set, on a black strip; 40 pixels
// a cell at 1280 wide, scaled with the picture), read from the framebuffer
// bound now. The picture fills the framebuffer (both have the clip's
// aspect), drawn upright.
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <algorithm>
#include <optional>
#include <vector>

namespace orvan::bench {

namespace frameCode {

constexpr int bits = 12;
// Of a 1280x720 picture; scaled with the picture.
constexpr double cell = 40;
// A channel at most this bright is black; a cell's red between the two
// limits is neither black nor white.
constexpr int dark = 40;
constexpr int black = 64;
constexpr int white = 192;

// One row of the framebuffer, `y` counted from the bottom as OpenGL does.
inline std::vector<unsigned char> readRow(int y, int width)
{
    auto* functions = QOpenGLContext::currentContext()->functions();
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * 4);
    functions->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    functions->glReadPixels(0, y, width, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

} // namespace frameCode

// The frame number, or none when the framebuffer does not show a readable
// picture of the clip. A black picture (the engine's picture before any
// file, a cleared framebuffer) would read as frame 0, so the row just above
// the code must show the clip's own picture, which no bench clip leaves
// black there; and every cell must be plainly black or white.
inline std::optional<int> readFrameCode(int width, int height)
{
    using namespace frameCode;
    const auto above = readRow(static_cast<int>(height * (1.5 * cell / 720)), width);
    bool shown = false;
    for (std::size_t pixel = 0; pixel < above.size() && !shown; pixel += 4)
        shown = std::max({ above[pixel], above[pixel + 1], above[pixel + 2] }) > dark;
    if (!shown)
        return std::nullopt;
    // The middle of the cells' row.
    const auto cells = readRow(static_cast<int>(height * (cell / 2 / 720)), width);
    int code = 0;
    for (int bit = 0; bit < bits; ++bit) {
        const auto x = static_cast<std::size_t>(width * (cell / 1280) * (bit + 0.5));
        if (x >= static_cast<std::size_t>(width))
            return std::nullopt;
        const int red = cells[x * 4];
        if (red > black && red < white)
            return std::nullopt;
        if (red >= white)
            code |= 1 << bit;
    }
    return code;
}

} // namespace orvan::bench
