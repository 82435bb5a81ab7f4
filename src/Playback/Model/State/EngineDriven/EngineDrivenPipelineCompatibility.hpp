#pragma once

#include "Playback/Model/PlaybackDirection.hpp"
#include "Playback/Model/State/Movement/PlaybackMovementRegime.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvan {

// Where an engine-driven start would begin.
enum class EngineDrivenPipelineSource {
    // Kept from a stable pause or from the media load.
    preservedPausedPipeline,
    // Already playing under the engine's clock.
    continuousPrimaryPipeline,
    other,
};

// The source's name in traces.
constexpr std::string_view rawValue(EngineDrivenPipelineSource source)
{
    switch (source) {
    case EngineDrivenPipelineSource::preservedPausedPipeline:
        return "preservedPausedPipeline";
    case EngineDrivenPipelineSource::continuousPrimaryPipeline:
        return "continuousPrimaryPipeline";
    case EngineDrivenPipelineSource::other:
        return "other";
    }
    return "other";
}

// Whether the picture is still held on the paused frame.
enum class EngineDrivenPresentationState {
    pauseHold,
    unheld,
};

// Everything the decision to reuse the engine's current pipeline for an
// engine-driven start rests on.
struct EngineDrivenPipelineCompatibility {
    EngineDrivenPipelineSource source = EngineDrivenPipelineSource::other;
    std::optional<std::uint64_t> currentLineageID {};
    std::optional<std::uint64_t> preservedLineageID {};
    // The lineage under which the authoritative paused position was committed.
    std::optional<std::uint64_t> authoritativeLineageID {};
    bool preservedAnchorWasObservedWhilePaused = false;
    bool hasKnownDivergenceFromPausedAnchor = false;
    PlaybackDirection currentDirection = PlaybackDirection::forward;
    double currentRate = 0;
    PlaybackDirection requestedDirection = PlaybackDirection::forward;
    double requestedRate = 0;
    PlaybackMovementRegime currentRegime = PlaybackMovementRegime::discrete;
    bool decoderConfigurationIsCompatible = false;
    bool hasPendingSeekOrRestartWork = false;
    EngineDrivenPresentationState presentationState = EngineDrivenPresentationState::unheld;

    // True only when playing on from the current pipeline is known to show
    // what a fresh start would: forward under the engine's clock at finite
    // positive rates, same decoder configuration, nothing outstanding, and a
    // pipeline that is either already playing unheld or is the very paused
    // pipeline whose anchor was confirmed while paused and never left.
    bool mayReuse() const;

    bool operator==(const EngineDrivenPipelineCompatibility&) const = default;

private:
    bool mayReusePreservedPausedPipeline() const;
};

} // namespace orvan
