#pragma once

#include <mpv/render.h>

namespace orvan {

// The render API calls through which the engine framework's scrub cache is
// reached, so that a scripted engine can stand in for libmpv. Results are
// libmpv's codes (0 or more is success). Render queue only, with the
// pipeline's OpenGL context current.
class MPVRenderAPI {
public:
    virtual ~MPVRenderAPI() = default;

    // `parameters` ends with MPV_RENDER_PARAM_INVALID; the engine may rewrite
    // the data the parameters point to.
    virtual int render(mpv_render_context* context, mpv_render_param* parameters) = 0;
    virtual int getInfo(mpv_render_context* context, mpv_render_param parameter) = 0;
    virtual int setParameter(mpv_render_context* context, mpv_render_param parameter) = 0;
};

// libmpv itself.
class LibMPVRenderAPI final : public MPVRenderAPI {
public:
    static LibMPVRenderAPI& shared();

    int render(mpv_render_context* context, mpv_render_param* parameters) override;
    int getInfo(mpv_render_context* context, mpv_render_param parameter) override;
    int setParameter(mpv_render_context* context, mpv_render_param parameter) override;
};

} // namespace orvan
