/*
 * Assembles a pipeline that renders with OpenGL on its own queue, or returns null when no backend
 * could be created.
 */
#include "Rendering/GLFrameRenderBackend.hpp"
#include "Rendering/MPVFramePipeline.hpp"
#include "Rendering/SerialFrameRenderQueue.hpp"

namespace orvan {

std::shared_ptr<MPVFramePipeline> MPVFramePipeline::createOpenGL()
{
    auto queue = std::make_unique<SerialFrameRenderQueue>();
    // The backend needs the queue's thread, so the queue exists first and is moved only
    // afterwards.
    auto backend = GLFrameRenderBackend::create(queue->thread());
    if (!backend)
        return nullptr;
    return create(std::move(backend), std::move(queue));
}

} // namespace orvan
