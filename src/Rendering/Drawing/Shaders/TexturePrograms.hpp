#pragma once

#include <cstdint>
#include <optional>
#include <string>

class QOpenGLFunctions;

namespace orvan {

// The GLSL texts and the building of the views' texture programs. Every
// program binds attribute 0 to "position" and 1 to "textureCoordinate"; the
// vertex stage passes the coordinate on as the varying "uv". Building runs
// with the drawing context current.
struct TexturePrograms {
    static const std::string& oneLineVertex();
    static const std::string& multiLineVertex();
    static const std::string& copyFragment();
    static const std::string& colorConversionFragment();

    // The shader, or none when it does not compile (no log is read).
    static std::optional<std::uint32_t> compileShader(QOpenGLFunctions& gl, const std::string& text, std::uint32_t type);
    // The linked program, or 0.
    static std::uint32_t makeTextureProgram(QOpenGLFunctions& gl, const std::string& vertex, const std::string& fragment);
};

} // namespace orvan
