#pragma once

// The frame number a bench clip's picture carries as a 12-bit code along its
// bottom edge (cell i white when bit i is set; 40 pixels a cell at 1280
// wide, scaled with the picture), read from the framebuffer bound now. The
// picture fills the framebuffer (both have the clip's aspect), drawn upright.
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <vector>

namespace orvan::bench {

inline int readFrameCode(int width, int height)
{
    constexpr int bits = 12;
    constexpr double cell = 40.0 / 1280;
    auto* functions = QOpenGLContext::currentContext()->functions();
    // The middle of the cells' row, counted from the bottom as OpenGL does.
    const int row = static_cast<int>(height * (20.0 / 720));
    const int span = static_cast<int>(width * cell * bits);
    std::vector<unsigned char> pixels(static_cast<std::size_t>(span) * 4);
    functions->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    functions->glReadPixels(0, row, span, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    int code = 0;
    for (int bit = 0; bit < bits; ++bit) {
        const int x = static_cast<int>(width * cell * (bit + 0.5));
        if (x < span && pixels[static_cast<std::size_t>(x) * 4] > 128)
            code |= 1 << bit;
    }
    return code;
}

} // namespace orvan::bench
