#pragma once

#include "Platform/Uuid.hpp"
#include "Playback/MainView/Provenance/PositionPublicationStage.hpp"
#include "Playback/Model/Identities/PositionOperationToken.hpp"

#include <optional>

namespace orvan {

// Why a position operation waits for a frame: the operation, the playback
// time it asked the decoder for and the stage that is to produce the frame.
struct PositionPublicationProvenance {
    PositionOperationToken token;
    double target = 0; // seconds
    PositionPublicationStage stage = PositionPublicationStage::exact;
    // One native-step capture attempt; required for the nativeFrameStep stage.
    std::optional<Uuid> captureAttemptID {};

    // The target compares numerically, so a provenance with a NaN target
    // equals nothing, itself included: such a request can never be matched.
    bool operator==(const PositionPublicationProvenance&) const = default;
};

} // namespace orvan
