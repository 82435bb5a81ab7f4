/*
 * Answers scrub-cache render calls from frames the program decoded itself and forwards ordinary
 * calls to the engine. setSource keeps one DecodedFrameCache per render context in a map guarded
 * by mutex_; render, getInfo and setParameter take a shared pointer from it and use the cache
 * after the lock is released. Answers travel back through the caller's lists of doubles, so a
 * return of 0 from render doesn't by itself mean that a picture was drawn. A miss asks for a
 * decode and draws nothing, leaving the picture to a later call.
 */
#include "Rendering/ScrubCache/DecodedFrameScrubCacheAPI.hpp"

#include "Playback/Engine/Extensions/MPVScrubCache.hpp"
#include "Policy/AppPolicy.hpp"

#include <QOpenGLContext>
#include <QOpenGLFunctions_3_2_Compatibility>
#include <QOpenGLVersionFunctionsFactory>

#include <mpv/render_gl.h>

#include <cmath>
#include <utility>
#include <vector>

namespace orvan {

namespace {

// Relies on the scrub-cache parameter types lying between these two, with no type meant for the
// engine inside the range.
bool isScrubCacheParameter(int type)
{
    return type >= MPVScrubCache::limitParameter && type <= MPVScrubCache::scrubPreviewReadyParameter;
}

// The neighbour a step's ordering asks for: -1 backward, -2 forward.
std::optional<int> neighbourOffset(double mode)
{
    if (mode == -1.0)
        return -1;
    if (mode == -2.0)
        return 1;
    return std::nullopt;
}

// Whether going back from `position` should have the interval before
// decoded now: within the lead of the interval's start, or in its earlier
// half, since decoding it takes as long as a keyframe interval's decode.
bool isNearStart(double position, double start, double end, double lead)
{
    // No interval comes before one that starts at 0. This also rejects the 0 that render leaves in
    // place when it found no interval for the position.
    if (!std::isfinite(start) || !(start > 0))
        return false;
    // An interval from 10 to 14 with a lead of 1 gives max(1, 2), so positions up to 12 count as
    // near the start.
    return position - start <= std::max(lead, (end - start) / 2);
}

// Compares pointers, not pixels: two positions match when the cache returns the same frame object
// for both. An empty lookup matches nothing.
bool sameFrame(const std::shared_ptr<const DecodedFrame>& one, const std::optional<DecodedFrameLookup>& other)
{
    return other && other->frame == one;
}

} // namespace

DecodedFrameScrubCacheAPI::DecodedFrameScrubCacheAPI(MPVRenderAPI& engine, std::int64_t byteLimit)
    : engine_(engine)
    , byteLimit_(byteLimit)
{
}

DecodedFrameScrubCacheAPI& DecodedFrameScrubCacheAPI::shared()
{
    static DecodedFrameScrubCacheAPI api(LibMPVRenderAPI::shared(), MPVScrubCache::byteLimit());
    return api;
}

void DecodedFrameScrubCacheAPI::setSource(mpv_render_context* context, std::optional<std::filesystem::path> file)
{
    // Keeps the frames already decoded when the same file is set again. This check and the swap
    // below take the lock separately, which relies on sources being set from one thread.
    if (const auto current = cache(context); current && file && current->file() == *file)
        return;
    // Built before the lock is taken, so a render call looking up its cache doesn't wait for the
    // construction.
    auto made = file ? std::make_shared<DecodedFrameCache>(*file, byteLimit_) : nullptr;
    std::shared_ptr<DecodedFrameCache> retired;
    {
        std::lock_guard lock(mutex_);
        if (made)
            retired = std::exchange(caches_[context], std::move(made));
        else if (const auto found = caches_.find(context); found != caches_.end()) {
            // Moved out before the erase, which would otherwise drop the map's reference while the
            // lock is held.
            retired = std::move(found->second);
            caches_.erase(found);
        }
    }
    // The retired cache's worker is joined here, outside the lock.
}

// The returned pointer shares ownership, so a render call can finish with its cache even if
// setSource replaces it meanwhile.
std::shared_ptr<DecodedFrameCache> DecodedFrameScrubCacheAPI::cache(mpv_render_context* context) const
{
    std::lock_guard lock(mutex_);
    const auto found = caches_.find(context);
    return found == caches_.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<DecodedFrameCache>> DecodedFrameScrubCacheAPI::caches() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<DecodedFrameCache>> all;
    for (const auto& [context, cache] : caches_)
        all.push_back(cache);
    return all;
}

int DecodedFrameScrubCacheAPI::render(mpv_render_context* context, const std::vector<MPVRenderParameter>& parameters)
{
    mpv_opengl_fbo* target = nullptr;
    int* flip = nullptr;
    double* preview = nullptr;
    double* prefetch = nullptr;
    double* ordered = nullptr;
    for (const auto& parameter : parameters) {
        switch (parameter.type) {
        case MPV_RENDER_PARAM_OPENGL_FBO:
            target = static_cast<mpv_opengl_fbo*>(parameter.data);
            break;
        case MPV_RENDER_PARAM_FLIP_Y:
            flip = static_cast<int*>(parameter.data);
            break;
        case MPVScrubCache::previewParameter:
            preview = static_cast<double*>(parameter.data);
            break;
        case MPVScrubCache::prefetchParameter:
            prefetch = static_cast<double*>(parameter.data);
            break;
        case MPVScrubCache::orderedPreviewParameter:
            ordered = static_cast<double*>(parameter.data);
            break;
        default:
            break;
        }
    }
    // The preview list is what marks a scrub-cache call; without it the parameters go to the
    // engine unchanged.
    if (!preview)
        return engine_.render(context, parameters);
    const auto frames = cache(context);
    if (!frames || !target || target->w <= 0 || target->h <= 0)
        return MPV_ERROR_NOT_IMPLEMENTED;
    frames->setOutputSize(target->w, target->h);

    const double position = preview[0];
    const double maximumInterval = preview[1];
    std::shared_ptr<const DecodedFrame> shown;
    double intervalStart = 0;
    double intervalEnd = 0;
    // Modes 0 and 1 give no offset and take the plain lookup below. For a step, position is the
    // frame stepped from, not the one to show.
    if (const auto offset = ordered ? neighbourOffset(ordered[1]) : std::nullopt) {
        shown = frames->neighbourOf(position, *offset, maximumInterval);
        // Looked up separately because the interval bounds belong to the origin's frame. If the
        // origin isn't cached its interval is demanded, and the bounds stay 0, which rules out the
        // prefetch below.
        if (const auto origin = frames->frameAt(position, maximumInterval)) {
            intervalStart = origin->intervalStart;
            intervalEnd = origin->intervalEnd;
        } else
            frames->demand(position);
        // Stepping back towards the interval's start decodes the one before.
        if (shown && *offset < 0 && isNearStart(shown->position, intervalStart, intervalEnd, AppPolicy::Playback::ScrubCache::previousGOPPrefetchLead()))
            frames->prefetch(intervalStart - maximumInterval / 2);
    } else if (const auto lookup = frames->frameAt(position, maximumInterval)) {
        shown = lookup->frame;
        intervalStart = lookup->intervalStart;
        intervalEnd = lookup->intervalEnd;
        // Covered requests return before drawing, so the third element of preview stays NaN and
        // the caller learns of the cover from ordered alone.
        if (ordered && sameFrame(shown, frames->frameAt(ordered[0], maximumInterval))) {
            // The picture on screen already shows the target.
            ordered[2] = 1;
            return 0;
        }
        if (prefetch && prefetch[0] > 0 && isNearStart(position, intervalStart, intervalEnd, prefetch[0])) {
            // Half a maximum interval before the start aims inside the preceding interval: with a
            // start of 10 and a maximum of 0.06, the prefetch is for 9.97. The position is
            // reported back only if the cache accepts the prefetch.
            const double before = intervalStart - maximumInterval / 2;
            if (frames->prefetch(before))
                prefetch[2] = before;
        }
    } else {
        frames->demand(position);
    }
    // A miss is not an error: the untouched NaN in preview tells the caller that nothing was
    // drawn.
    if (!shown)
        return 0;
    if (!draw(*shown, *target, flip && *flip != 0))
        return MPV_ERROR_GENERIC;
    // Written after a successful draw, with the frame's own position, which may differ from the
    // requested one.
    preview[2] = shown->position;
    return 0;
}

int DecodedFrameScrubCacheAPI::getInfo(mpv_render_context* context, MPVRenderParameter parameter)
{
    // Other scrub-cache types are refused here and don't reach the engine, which has no such
    // cache.
    if (parameter.type != MPVScrubCache::scrubPreviewReadyParameter)
        return isScrubCacheParameter(parameter.type) ? MPV_ERROR_NOT_IMPLEMENTED : engine_.getInfo(context, parameter);
    const auto frames = cache(context);
    const auto* list = static_cast<const double*>(parameter.data);
    if (!frames || !list)
        return MPV_ERROR_NOT_IMPLEMENTED;
    // [target, ordered-from, maximum interval]: ready when a new picture
    // would be drawn.
    const auto lookup = frames->frameAt(list[0], list[2]);
    // Asking also starts the work: the demand lets a later readiness question find the frame.
    if (!lookup) {
        frames->demand(list[0]);
        return MPV_ERROR_GENERIC;
    }
    // 0 means ready. If the ordered-from position has no cached frame, the two can't match and the
    // target counts as a new picture.
    return sameFrame(lookup->frame, frames->frameAt(list[1], list[2])) ? MPV_ERROR_GENERIC : 0;
}

int DecodedFrameScrubCacheAPI::setParameter(mpv_render_context* context, MPVRenderParameter parameter)
{
    if (!isScrubCacheParameter(parameter.type))
        return engine_.setParameter(context, parameter);
    // Succeeds without a cache too, since there is then no prefetch to cancel.
    if (parameter.type == MPVScrubCache::cancelPrefetchParameter) {
        if (const auto frames = cache(context))
            frames->cancelPrefetch();
        return 0;
    }
    return MPV_ERROR_NOT_IMPLEMENTED;
}

// Fitted and centred on black, as the engine draws a picture into a target
// of another shape.
bool DecodedFrameScrubCacheAPI::draw(const DecodedFrame& frame, const mpv_opengl_fbo& target, bool flip)
{
    auto* context = QOpenGLContext::currentContext();
    auto* gl = context ? QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_2_Compatibility>(context) : nullptr;
    // Converted here, on the render queue, from the cache's compact form.
    thread_local std::vector<std::uint8_t> rgba;
    // The conversion comes last in the test, so it is skipped when there is no usable context or
    // target.
    if (!gl || target.w < 1 || target.h < 1 || !frame.toRGBA(rgba))
        return false;
    // A 1600 by 800 frame has an aspect of 2. In a 1000 by 1000 target it becomes 1000 by 500 with
    // bottom 250; in a 1000 by 400 target it becomes 800 by 400 with left 100. The minimum of 1
    // keeps very narrow results from rounding to nothing.
    const double aspect = static_cast<double>(frame.width) / frame.height;
    int width = target.w;
    int height = target.h;
    if (static_cast<double>(width) / height > aspect)
        width = std::max(1, static_cast<int>(std::lround(height * aspect)));
    else
        height = std::max(1, static_cast<int>(std::lround(width / aspect)));
    const int left = (target.w - width) / 2;
    const int bottom = (target.h - height) / 2;

    // Takes out an error recorded earlier, which would otherwise make the check after the blit
    // report this draw as failed.
    gl->glGetError();
    GLuint texture = 0;
    GLuint source = 0;
    gl->glGenTextures(1, &texture);
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    // The pixels are tightly packed rows of four bytes each; unpack settings left by other code on
    // this context would skew the upload.
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, frame.width, frame.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    gl->glGenFramebuffers(1, &source);
    // The texture is attached for reading and the target bound for drawing, so the blit can scale
    // the picture without a shader.
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    gl->glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(target.fbo));
    gl->glViewport(0, 0, target.w, target.h);
    // An enabled scissor would clip both the clear and the blit to its rectangle.
    gl->glDisable(GL_SCISSOR_TEST);
    gl->glClearColor(0, 0, 0, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    // The rows run from the picture's top: reversed into a flipped target
    // (OpenGL's, whose origin is at the bottom), as they are otherwise.
    const int top = flip ? bottom + height : bottom;
    // With bottom 250 and height 500, a flipped draw sends the first row to 750 and the last to
    // 250; the reversed bounds make the blit mirror the picture.
    const int end = flip ? bottom : bottom + height;
    gl->glBlitFramebuffer(0, 0, frame.width, frame.height, left, top, left + width, end, GL_COLOR_BUFFER_BIT,
        GL_LINEAR);
    // Read before the cleanup, so the result speaks for the upload and the blit.
    const bool drawn = gl->glGetError() == GL_NO_ERROR;
    // Leaves framebuffer 0 and no texture bound, not the bindings found on entry; callers that
    // draw afterwards must bind their own.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    gl->glDeleteFramebuffers(1, &source);
    gl->glDeleteTextures(1, &texture);
    return drawn;
}

} // namespace orvan
