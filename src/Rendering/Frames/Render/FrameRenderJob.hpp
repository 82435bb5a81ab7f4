#pragma once

#include "Playback/MainView/Provenance/CausalFrameCapture.hpp"
#include "Playback/Model/Identities/TransportOperationToken.hpp"
#include "Rendering/Frames/Render/FrameRenderConfiguration.hpp"

#include <cstdint>
#include <optional>

struct mpv_render_context;

namespace orvan {

// A snapshot, taken under the pipeline's lock, of everything one render
// needs; publication compares it with the state of affairs it finds then.
struct FrameRenderJob {
    mpv_render_context* context = nullptr;
    FrameRenderSize size {};
    std::uint64_t generation = 0;
    std::optional<TransportOperationToken> movementToken {};
    std::optional<CausalFrameCapture> causalCapture {};
    bool forceRender = false;

    bool carriesMediaLoadCapture() const { return causalCapture && causalCapture->isMediaLoad(); }
};

} // namespace orvan
