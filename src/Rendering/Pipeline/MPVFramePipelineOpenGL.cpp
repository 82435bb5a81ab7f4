/*
 * Builds the pipeline on the OpenGL backend, or answers null when that backend cannot be created.
 */
#include "Rendering/Frames/Render/FrameRenderQueue.hpp"
#include "Rendering/Pipeline/Backend/GLFrameRenderBackend.hpp"
#include "Rendering/Pipeline/MPVFramePipeline.hpp"

namespace orvan {

std::shared_ptr<MPVFramePipeline> MPVFramePipeline::createOpenGL()
{
    auto queue = std::make_unique<SerialTaskQueue>(frameRenderQueueLabel);
    // The backend needs the queue's thread, so it is created before the queue is moved away.
    auto backend = GLFrameRenderBackend::create(queue->thread());
    if (!backend)
        return nullptr;
    return create(std::move(backend), std::move(queue));
}

} // namespace orvan
