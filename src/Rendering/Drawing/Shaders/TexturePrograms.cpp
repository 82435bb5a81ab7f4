/*
 * Holds the GLSL sources for drawing a textured quad and turns a vertex and fragment pair into a
 * linked program. Each source is a function-local static, built at the first call and returned by
 * reference from then on. makeTextureProgram compiles both stages through compileShader, and each
 * failure path deletes what was created before it, so a caller gets either a linked program or 0
 * with nothing left to free.
 */
#include "Rendering/Drawing/Shaders/TexturePrograms.hpp"

#include "Rendering/Colour/DisplayColorLookupGrid.hpp"

#include <QOpenGLFunctions>

namespace orvan {

const std::string& TexturePrograms::oneLineVertex()
{
    static const std::string text = "attribute vec2 position; attribute vec2 textureCoordinate; varying vec2 uv; "
                                    "void main() { gl_Position = vec4(position, 0.0, 1.0); uv = textureCoordinate; }";
    return text;
}

const std::string& TexturePrograms::multiLineVertex()
{
    static const std::string text = "attribute vec2 position;\n"
                                    "attribute vec2 textureCoordinate;\n"
                                    "varying vec2 uv;\n"
                                    "void main() {\n"
                                    "    gl_Position = vec4(position, 0.0, 1.0);\n"
                                    "    uv = textureCoordinate;\n"
                                    "}\n";
    return text;
}

const std::string& TexturePrograms::copyFragment()
{
    static const std::string text = "uniform sampler2D frame; varying vec2 uv; "
                                    "void main() { gl_FragColor = texture2D(frame, uv); }";
    return text;
}

const std::string& TexturePrograms::colorConversionFragment()
{
    // The lookup's GLSL comes before main, because displayRGB must be declared before main calls
    // it; alpha bypasses the conversion.
    static const std::string text = "uniform sampler2D frame;\n" + DisplayColorLookupGrid::shader()
        + "varying vec2 uv;\n"
          "void main() {\n"
          "    vec4 texel = texture2D(frame, uv);\n"
          "    gl_FragColor = vec4(displayRGB(texel.rgb), texel.a);\n"
          "}\n";
    return text;
}

std::optional<std::uint32_t> TexturePrograms::compileShader(QOpenGLFunctions& gl, const std::string& text,
    std::uint32_t type)
{
    const GLuint shader = gl.glCreateShader(type);
    if (shader == 0)
        return std::nullopt;
    const char* source = text.c_str();
    gl.glShaderSource(shader, 1, &source, nullptr);
    gl.glCompileShader(shader);
    // Starts at 0, so a status query that writes nothing counts as a failure.
    GLint compiled = 0;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == 0) {
        gl.glDeleteShader(shader);
        return std::nullopt;
    }
    return shader;
}

std::uint32_t TexturePrograms::makeTextureProgram(QOpenGLFunctions& gl, const std::string& vertex,
    const std::string& fragment)
{
    const auto vertexShader = compileShader(gl, vertex, GL_VERTEX_SHADER);
    if (!vertexShader)
        return 0;
    const auto fragmentShader = compileShader(gl, fragment, GL_FRAGMENT_SHADER);
    if (!fragmentShader) {
        gl.glDeleteShader(*vertexShader);
        return 0;
    }
    const GLuint program = gl.glCreateProgram();
    if (program != 0) {
        gl.glAttachShader(program, *vertexShader);
        gl.glAttachShader(program, *fragmentShader);
        // Attribute locations take effect only at linking, so both are bound before glLinkProgram.
        gl.glBindAttribLocation(program, 0, "position");
        gl.glBindAttribLocation(program, 1, "textureCoordinate");
        gl.glLinkProgram(program);
    }
    // A shader attached to a program is only flagged for deletion and goes when the program does;
    // without a program it is freed at once. Both outcomes therefore share these two calls.
    gl.glDeleteShader(*vertexShader);
    gl.glDeleteShader(*fragmentShader);
    if (program == 0)
        return 0;
    GLint linked = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == 0) {
        gl.glDeleteProgram(program);
        return 0;
    }
    return program;
}

} // namespace orvan
