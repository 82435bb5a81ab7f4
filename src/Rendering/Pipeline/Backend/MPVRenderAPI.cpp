/*
 * Translates the program's integer-typed render parameters into libmpv's structures and forwards
 * the render calls. Both list and single-parameter calls go through the same conversion, and
 * libmpv's result codes are returned unchanged.
 */
#include "Rendering/Pipeline/Backend/MPVRenderAPI.hpp"

#include <cstring>

namespace orvan {

std::vector<mpv_render_param> libMPVRenderParameters(const std::vector<MPVRenderParameter>& parameters)
{
    // The copy below moves sizeof(int) bytes, so the enumeration has to be exactly that wide.
    static_assert(sizeof(mpv_render_param_type) == sizeof(int));
    std::vector<mpv_render_param> list(parameters.size() + 1); // zeroed: the last is MPV_RENDER_PARAM_INVALID
    for (std::size_t index = 0; index < parameters.size(); ++index) {
        std::memcpy(&list[index].type, &parameters[index].type, sizeof(int));
        list[index].data = parameters[index].data;
    }
    return list;
}

LibMPVRenderAPI& LibMPVRenderAPI::shared()
{
    // Built on first use, which C++ makes thread-safe. The object holds no state.
    static LibMPVRenderAPI api;
    return api;
}

int LibMPVRenderAPI::render(mpv_render_context* context, const std::vector<MPVRenderParameter>& parameters)
{
    auto list = libMPVRenderParameters(parameters);
    return mpv_render_context_render(context, list.data());
}

int LibMPVRenderAPI::getInfo(mpv_render_context* context, MPVRenderParameter parameter)
{
    // libmpv takes a single parameter by value here, so the terminator is not needed.
    return mpv_render_context_get_info(context, libMPVRenderParameters({ parameter }).front());
}

int LibMPVRenderAPI::setParameter(mpv_render_context* context, MPVRenderParameter parameter)
{
    return mpv_render_context_set_parameter(context, libMPVRenderParameters({ parameter }).front());
}

} // namespace orvan
