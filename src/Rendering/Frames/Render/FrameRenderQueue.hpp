#pragma once

#include "Platform/Threads/Queues/TaskQueue.hpp"

namespace orvan {

// The serial executor the frame pipeline renders on. Every libmpv render
// API call and all OpenGL work of a pipeline runs here, one task at a time;
// in the program it is a thread of its own (SerialTaskQueue), which also times
// the delayed tasks, so a busy main thread never holds up rendering.
using FrameRenderQueue = TaskQueue;

// The label of a pipeline's render thread.
inline constexpr const char* frameRenderQueueLabel = "net.vantrelske.Orvan.projection-render";

} // namespace orvan
