#pragma once

#include "Playback/Engine/Decoder/MPVDecoderFrameEvidence.hpp"
#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Rendering/Frames/RenderTransportTraceSnapshot.hpp"

#include <cstdint>
#include <optional>

namespace orvan {

class AppDrivenMovement;
class PlaybackObservationCoordinator;
class PositionOperations;

// What the frame publication router asks of the playback whose frames it
// hands on: the consumers made on first use, and the few steps that span the
// whole playback. Main thread only.
class FramePublicationHost {
public:
    virtual ~FramePublicationHost() = default;

    virtual MediaSessionID mediaSessionID() = 0;
    // Null until something asked for them: nothing of theirs waits for a frame.
    virtual PositionOperations* madePositionOperations() = 0;
    virtual AppDrivenMovement* madeAppDrivenMovement() = 0;
    // Made when missing.
    virtual PositionOperations& positionOperations() = 0;
    virtual AppDrivenMovement& appDrivenMovement() = 0;
    virtual PlaybackObservationCoordinator& playbackObservations() = 0;
    virtual RenderTransportTraceSnapshot renderTransportTraceSnapshot() = 0;
    virtual void publishDiagnostics() = 0;
    // A paused load's settlement, and a frame navigation's, wait for a draw.
    virtual void establishMediaLoadAnchorIfDrawn(std::uint64_t serial) = 0;
    virtual void attemptFrameNavigationAnchorSettlement() = 0;
    // The picture captured for a media load, or its failure (no serial).
    virtual void mediaLoadFrameCaptured(std::optional<std::uint64_t> serial, const MediaSessionID& id,
        const MPVDecoderFrameEvidence& evidence)
        = 0;
};

} // namespace orvan
