#pragma once

#include "Rendering/Pipeline/MPVFramePipeline.hpp"

#include <utility>

namespace orvan {

// Arranges pipeline states that no request reaches on a scripted backend:
// draws in progress on several slots at once, a capture expected without a
// forced render, slots filled as the render queue would fill them. Whatever
// a request can reach, a test reaches through the request.
struct FramePipelineTestAccess {
    template <class Body>
    static decltype(auto) withState(MPVFramePipeline& pipeline, Body&& body)
    {
        return pipeline.withState(std::forward<Body>(body));
    }
};

} // namespace orvan
