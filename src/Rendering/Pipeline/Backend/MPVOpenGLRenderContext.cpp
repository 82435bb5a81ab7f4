/*
 * Wraps libmpv's calls for creating, wiring up and freeing an OpenGL render context. Creation
 * builds a terminated parameter list and turns the outcome into either a context or an error code.
 * The lookup function reads whichever context is current, so one has to be current when the engine
 * resolves its functions.
 */
#include "Rendering/Pipeline/Backend/MPVOpenGLRenderContext.hpp"

#include <QOpenGLContext>

#include <mpv/render_gl.h>

#include <vector>

namespace orvan {

namespace {

void* procAddress(void*, const char* name)
{
    auto* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

} // namespace

// The engine framework's parameter carrying the scrub cache's byte limit.
constexpr auto scrubCacheByteLimitParameter = static_cast<mpv_render_param_type>(10001);

MPVOpenGLRenderContext::Creation MPVOpenGLRenderContext::create(mpv_handle* engine,
    std::optional<std::int64_t> scrubCacheByteLimit)
{
    if (!engine || !QOpenGLContext::currentContext())
        return MPV_ERROR_UNINITIALIZED;
    mpv_opengl_init_params initialisation { &procAddress, nullptr };
    int advancedControl = 1;
    std::vector<mpv_render_param> parameters {
        { MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL) },
        { MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &initialisation },
        { MPV_RENDER_PARAM_ADVANCED_CONTROL, &advancedControl },
    };
    // Without a limit the parameter is left out altogether, not sent as 0. The pointer refers to
    // this function's own copy, which lives until creation returns.
    if (scrubCacheByteLimit)
        parameters.push_back({ scrubCacheByteLimitParameter, &*scrubCacheByteLimit });
    parameters.push_back({ MPV_RENDER_PARAM_INVALID, nullptr });
    mpv_render_context* context = nullptr;
    const int result = mpv_render_context_create(&context, engine, parameters.data());
    // A success code with a null context becomes a generic error, so a Creation holding a pointer
    // never holds a null one.
    if (result < 0 || !context)
        return result < 0 ? result : MPV_ERROR_GENERIC;
    return context;
}

std::optional<std::int64_t> MPVOpenGLRenderContext::scrubCacheByteLimit(bool enabled, bool extendedBudget)
{
    if (!enabled)
        return std::nullopt;
    // The limits are 2 GiB and 512 MiB. The larger is 2^31, one more than a signed 32-bit integer
    // can hold, hence the 64-bit type.
    return extendedBudget ? std::int64_t(2147483648) : std::int64_t(536870912);
}

void MPVOpenGLRenderContext::setUpdateCallback(mpv_render_context* context, void (*callback)(void*), void* data)
{
    if (context)
        mpv_render_context_set_update_callback(context, callback, data);
}

void MPVOpenGLRenderContext::free(mpv_render_context* context)
{
    if (context)
        mpv_render_context_free(context);
}

} // namespace orvan
