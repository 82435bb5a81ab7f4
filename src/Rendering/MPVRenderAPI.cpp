/*
 * Passes each call straight to libmpv and returns its code unchanged, so callers must check for
 * negative results themselves.
 */
#include "Rendering/MPVRenderAPI.hpp"

namespace orvan {

LibMPVRenderAPI& LibMPVRenderAPI::shared()
{
    // Built on the first call, once even if threads race; it holds no state of its own.
    static LibMPVRenderAPI api;
    return api;
}

int LibMPVRenderAPI::render(mpv_render_context* context, mpv_render_param* parameters)
{
    return mpv_render_context_render(context, parameters);
}

int LibMPVRenderAPI::getInfo(mpv_render_context* context, mpv_render_param parameter)
{
    return mpv_render_context_get_info(context, parameter);
}

int LibMPVRenderAPI::setParameter(mpv_render_context* context, mpv_render_param parameter)
{
    return mpv_render_context_set_parameter(context, parameter);
}

} // namespace orvan
