#pragma once

#include "Playback/Engine/Decoder/MPVDecoderFrameEvidence.hpp"
#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Rendering/Frames/RenderTransportTraceSnapshot.hpp"

#include <cstdint>
#include <optional>

namespace orvan {

// What the frame publication router asks of the playback whose frames it
// hands on: the few steps that span the whole playback. Main thread only.
class FramePublicationHost {
public:
    virtual ~FramePublicationHost() = default;

    virtual RenderTransportTraceSnapshot renderTransportTraceSnapshot() = 0;
    // A paused load's settlement waits for a draw.
    virtual void establishMediaLoadAnchorIfDrawn(std::uint64_t serial) = 0;
    // The picture captured for a media load, or its failure (no serial).
    virtual void mediaLoadFrameCaptured(std::optional<std::uint64_t> serial, const MediaSessionID& id,
        const MPVDecoderFrameEvidence& evidence)
        = 0;
};

} // namespace orvan
