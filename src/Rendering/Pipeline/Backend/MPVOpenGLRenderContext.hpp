#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

struct mpv_handle;
struct mpv_render_context;

namespace orvan {

// Creating and freeing the engine's OpenGL render context. Both must run on
// the render queue with the pipeline's OpenGL context current, that is
// inside MPVFramePipeline::performRenderAPI. The engine then takes its
// OpenGL functions from the current context, and its frames are rendered
// with advanced control, so that only the render queue ever renders.
struct MPVOpenGLRenderContext {
    // The context, or the engine's negative error code.
    using Creation = std::variant<mpv_render_context*, int>;

    // The scrub cache's byte limit is passed only to an engine that has the
    // cache.
    static Creation create(mpv_handle* engine, std::optional<std::int64_t> scrubCacheByteLimit = std::nullopt);
    // What the scrub cache may hold: none while it is off.
    static std::optional<std::int64_t> scrubCacheByteLimit(bool enabled, bool extendedBudget);
    // Installs the engine's render update callback; an empty one removes it.
    // The callback runs on an engine thread and must only signal demand.
    static void setUpdateCallback(mpv_render_context* context, void (*callback)(void*), void* data);
    static void free(mpv_render_context* context);
};

} // namespace orvan
