#pragma once

#include <mpv/render.h>

#include <vector>

namespace orvan {

// A render parameter as this program speaks it. The engine's private
// parameters (10001 and up) lie outside libmpv's C enumeration, whose values
// end at 31, and C++ gives such a value no meaning in that enumeration: the
// type stays an integer until the call reaches libmpv.
struct MPVRenderParameter {
    int type = MPV_RENDER_PARAM_INVALID;
    void* data = nullptr;
};

// libmpv's list for the parameters, terminated. Each type is copied into the
// C structure's storage as libmpv reads it, never converted to the
// enumeration.
std::vector<mpv_render_param> libMPVRenderParameters(const std::vector<MPVRenderParameter>& parameters);

// The render API calls through which the engine framework's scrub cache is
// reached, so that a scripted engine can stand in for libmpv. Results are
// libmpv's codes (0 or more is success). Render queue only, with the
// pipeline's OpenGL context current.
class MPVRenderAPI {
public:
    virtual ~MPVRenderAPI() = default;

    // `parameters` has no terminator; the engine may rewrite the data the
    // parameters point to.
    virtual int render(mpv_render_context* context, const std::vector<MPVRenderParameter>& parameters) = 0;
    virtual int getInfo(mpv_render_context* context, MPVRenderParameter parameter) = 0;
    virtual int setParameter(mpv_render_context* context, MPVRenderParameter parameter) = 0;
};

// libmpv itself.
class LibMPVRenderAPI final : public MPVRenderAPI {
public:
    static LibMPVRenderAPI& shared();

    int render(mpv_render_context* context, const std::vector<MPVRenderParameter>& parameters) override;
    int getInfo(mpv_render_context* context, MPVRenderParameter parameter) override;
    int setParameter(mpv_render_context* context, MPVRenderParameter parameter) override;
};

} // namespace orvan
