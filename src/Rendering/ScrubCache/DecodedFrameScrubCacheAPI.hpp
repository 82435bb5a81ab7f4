#pragma once

#include "Platform/Media/DecodedFrameCache.hpp"
#include "Rendering/Pipeline/Backend/MPVRenderAPI.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

struct mpv_opengl_fbo;

namespace orvan {

// The scrub cache's render calls answered from the program's own decoded
// frames, for an engine that has no scrub cache: a preview, an ordered
// preview, a step's neighbour and the readiness question are answered from
// the cache of the file loaded for that render context, drawing its picture
// into the target fitted as the engine draws; a miss asks the cache to
// decode the target's keyframe interval and leaves the lists as an engine
// that drew nothing. Every other call goes to the engine.
//
// Sources are set on the main thread; the calls come from the render
// queue with the pipeline's OpenGL context current.
class DecodedFrameScrubCacheAPI final : public MPVRenderAPI {
public:
    DecodedFrameScrubCacheAPI(MPVRenderAPI& engine, std::int64_t byteLimit);

    // Over libmpv, with the policy's byte limit.
    static DecodedFrameScrubCacheAPI& shared();

    // The file the engine loads for `context`; none forgets the context's
    // cache. The same file keeps the cache.
    void setSource(mpv_render_context* context, std::optional<std::filesystem::path> file);
    std::shared_ptr<DecodedFrameCache> cache(mpv_render_context* context) const;
    // Every context's, for measurements.
    std::vector<std::shared_ptr<DecodedFrameCache>> caches() const;

    int render(mpv_render_context* context, const std::vector<MPVRenderParameter>& parameters) override;
    int getInfo(mpv_render_context* context, MPVRenderParameter parameter) override;
    int setParameter(mpv_render_context* context, MPVRenderParameter parameter) override;

private:
    static bool draw(const DecodedFrame& frame, const mpv_opengl_fbo& target, bool flip);

    MPVRenderAPI& engine_;
    const std::int64_t byteLimit_;
    mutable std::mutex mutex_;
    std::map<mpv_render_context*, std::shared_ptr<DecodedFrameCache>> caches_;
};

} // namespace orvan
