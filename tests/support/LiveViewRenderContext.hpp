#pragma once

#include "DecoderTestSupport.hpp"
#include "Rendering/Pipeline/Backend/MPVOpenGLRenderContext.hpp"
#include "Rendering/Views/MPVRenderView.hpp"

#include <QWindow>

#include <cstdint>
#include <memory>
#include <mpv/render.h>
#include <optional>
#include <variant>

namespace orvan::test {

// Shows the view (or the window it is in) at `width` × `height`; false when
// it is not exposed in time. A video view in it has settled on how it
// presents (its own surface, or through the window) by then.
inline bool showExposed(QWidget& view, int width = 640, int height = 360)
{
    view.resize(width, height);
    view.show();
    if (!runMainUntil([&] { return view.windowHandle() && view.windowHandle()->isExposed(); }, 10))
        return false;
    auto* video = dynamic_cast<MPVRenderView*>(&view);
    if (!video)
        video = view.findChild<MPVRenderView*>();
    return !video || runMainUntil([&] { return video->isPresentationSettled(); }, 10);
}

// The engine's OpenGL render context bound to a shown video view, as the
// program binds them: created through the view's render queue, fed by the
// engine's update callback, and let go in the reverse order. Stop whatever
// sends engine commands before `detach`.
class LiveViewRenderContext final {
public:
    LiveViewRenderContext() = default;
    LiveViewRenderContext(const LiveViewRenderContext&) = delete;
    LiveViewRenderContext& operator=(const LiveViewRenderContext&) = delete;
    ~LiveViewRenderContext() { detach(); }

    // Shows the view (or the window given, which holds it) at `width` ×
    // `height`, waits until it is exposed and activates it on a new render
    // context for the engine. False when any step fails.
    bool attach(mpv_handle* engine, MPVRenderView& view, const std::shared_ptr<MPVDecoderExecutionDomain>& domain,
        int width = 640, int height = 360, QWidget* window = nullptr)
    {
        if (!engine || !view.framePipeline() || !showExposed(window ? *window : view, width, height))
            return false;
        const auto creation = view.performRenderAPI([engine] { return MPVOpenGLRenderContext::create(engine); });
        if (!creation || !std::holds_alternative<mpv_render_context*>(*creation))
            return false;
        view_ = &view;
        context_ = std::get<mpv_render_context*>(*creation);
        view.performRenderAPI([this] { MPVOpenGLRenderContext::setUpdateCallback(context_, &renderUpdate, this); });
        baseline_ = view.activate(context_, FrameRenderSize { 1280, 720 }, domain);
        return true;
    }

    void detach()
    {
        if (!context_)
            return;
        view_->performRenderAPI([this] { MPVOpenGLRenderContext::setUpdateCallback(context_, nullptr, nullptr); });
        view_->deactivate(context_);
        view_->performRenderAPI([this] { MPVOpenGLRenderContext::free(context_); });
        context_ = nullptr;
        view_ = nullptr;
    }

    mpv_render_context* get() const { return context_; }
    // The view's publication serial when it was activated.
    std::optional<std::uint64_t> baseline() const { return baseline_; }

private:
    // Engine thread: only signals demand.
    static void renderUpdate(void* data)
    {
        auto* self = static_cast<LiveViewRenderContext*>(data);
        self->view_->requestRender(self->context_);
    }

    MPVRenderView* view_ = nullptr;
    mpv_render_context* context_ = nullptr;
    std::optional<std::uint64_t> baseline_;
};

} // namespace orvan::test
