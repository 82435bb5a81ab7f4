/*
 * Gathers the playback's state into one diagnostics value for a listener, and supplies trace
 * records with their ownership context and mode text. A snapshot combines live readings of the
 * core, projector, transport and render view with the engine values the publisher last observed.
 * Publishing goes through the same snapshot function that can be called directly, and that
 * function names the position's owner from the internal state it reports.
 */
#include "Playback/Controller/Observation/PlaybackObservationPublisher.hpp"

#include "Playback/Controller/Observation/PlaybackObservationPublisherHost.hpp"
#include "Playback/Controller/PlaybackComponents.hpp"
#include "Playback/Controller/Position/PlaybackPositionProjector.hpp"
#include "Playback/Controller/Transport/PlaybackTransportExecutor.hpp"
#include "Playback/Model/Control/MediaSession/PlaybackMediaSession.hpp"
#include "Playback/Model/State/PlaybackCore.hpp"
#include "Playback/Stepping/MPVNeighbouringFrameProvider.hpp"
#include "Rendering/Pipeline/MPVFramePipeline.hpp"
#include "Rendering/Views/MPVRenderView.hpp"

// What the diagnostics overlay and the trace learn of the transition in
// force: the snapshot, the ownership context of precision records, and the
// texts that name transport modes and position owners.
namespace orvan {

PlaybackDiagnosticsSnapshot PlaybackObservationPublisher::playbackDiagnosticsSnapshot()
{
    // Reading a snapshot feeds the watchdog too, so a phase change between
    // two refreshes is still recorded.
    const auto ownership = transport_.observeMediaTransition();
    // Read once and used for both the internal state and the position owner, so the two fields
    // describe the same moment.
    const auto internal = projector_.internalPlaybackState();
    // The presented position is looked up with the drawn serial of this same reading, so it
    // belongs to the frame reported as displayed. Without a pipeline that position stays empty.
    const auto frames = renderView_.framePresentationTraceSnapshot();
    const auto* pipeline = renderView_.framePipeline();
    // Without a URL, the authoritative position, duration and requested speed are left empty
    // rather than shown as zero.
    const bool hasMedia = core_.state().url.has_value();
    return {
        .userFacingState = core_.userFacingState(),
        .isScrubbing = core_.isScrubbing(),
        .internalState = DiagnosticsInternalPlaybackState(internal),
        .presentedPosition
        = pipeline ? pipeline->sampledPosition(frames.drawnPublicationSerial, std::nullopt) : std::nullopt,
        .authoritativePosition
        = hasMedia ? std::optional(projector_.positionProjection(std::nullopt).position) : std::nullopt,
        .engineReportedPosition = lastObservedEnginePosition_,
        .positionOwner = positionOwnerDescription(internal),
        .framePresentationOwner = frames.presentationOwner,
        .latestRenderSerial = frames.latestPublicationSerial,
        .displayedRenderSerial = frames.drawnPublicationSerial,
        .heldRenderSerial = frames.heldPublicationSerial,
        .activeOperation = ownership ? std::optional(ownership->transition) : std::nullopt,
        .transition = transport_.transitionLifecycle().diagnostics(),
        .enginePaused = lastObservedEnginePaused_,
        .requestedSpeed = core_.state().url ? std::optional(transport_.requestedTransportRate()) : std::nullopt,
        .observedSpeed = lastObservedMPVSpeed_,
        .hardwareDecoding = lastObservedHardwareDecoding_,
        .duration = hasMedia ? std::optional(core_.state().duration) : std::nullopt,
        .estimatedFrameNumber = core_.state().estimatedFrameNumber,
        .estimatedFrameCount = core_.state().estimatedFrameCount,
        .framesPerSecond = core_.state().framesPerSecond,
        .droppedFrameCount = lastObservedDroppedFrameCount_,
    };
}

void PlaybackObservationPublisher::publishDiagnostics()
{
    // Both tests come before the snapshot is built, so without a listener or any demand for
    // diagnostics none of its readings are made.
    if (onPlaybackDiagnosticsChange && diagnosticsAreWanted()) {
        onPlaybackDiagnosticsChange(playbackDiagnosticsSnapshot());
    }
}

PlaybackTraceOwnershipContext PlaybackObservationPublisher::playbackTraceOwnershipContext(
    std::optional<double> enginePosition, std::optional<double> stablePosition, std::optional<double> requestedPosition,
    std::optional<std::string> frameNavigationMode, std::optional<FramePresentationTraceSnapshot> presentation)
{
    // The three positions pass through as given, empty ones included. Presentation and mode fall
    // back to live readings only when the caller gave none, so a caller can pin the frame state it
    // has already read. A mode given as an empty text still counts as given.
    return {
        .enginePosition = enginePosition,
        .stablePosition = stablePosition,
        .requestedPosition = requestedPosition,
        .presentation = presentation ? std::move(*presentation) : renderView_.framePresentationTraceSnapshot(),
        .frameNavigationMode
        = frameNavigationMode ? std::move(*frameNavigationMode) : std::string(neighbouringFrames_->traceMode()),
    };
}

std::string PlaybackObservationPublisher::transportModeDescription()
{
    // Only the family is named, so modes that differ within one family give the same text.
    return std::string(rawValue(components_.mediaSession().transport().stableOrTargetMode().family()));
}

std::string PlaybackObservationPublisher::positionOwnerDescription(const InternalPlaybackState& state)
{
    if (state.as<StablePausedState>()) {
        return "stablePaused";
    }
    if (state.as<EngineDrivenPlaybackSession>()) {
        return "mpv";
    }
    if (state.as<AppDrivenPlaybackSession>()) {
        return "appDriven";
    }
    // A state that is none of the three above is taken to be a transition, and the pointer is used
    // untested. A further kind of state needs its own branch before this line.
    const auto& operation = state.as<PlaybackTransition>()->operation;
    if (operation.as<PlaybackTransitionOperation::Seek>()) {
        return "seek";
    }
    if (operation.as<PlaybackTransitionOperation::NeighbouringFrame>()) {
        return "frame-step";
    }
    // The pause is still settling here; once it rests on its anchor, the first test answers
    // "stablePaused" instead.
    if (operation.as<PlaybackTransitionOperation::TransitionToStablePaused>()) {
        return "pause settlement";
    }
    if (operation.as<PlaybackTransitionOperation::TransportHandoff>()) {
        return "handoff anchor";
    }
    // Reached by elimination: an operation matched by no test above reads as a scrub, and so would
    // a newly added kind.
    return "scrub";
}

} // namespace orvan
