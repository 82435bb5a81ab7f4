#pragma once

#include "Diagnostics/Snapshot/PlaybackDiagnosticsSnapshot.hpp"
#include "Diagnostics/Trace/Semantic/Ownership/PlaybackTraceOwnershipContext.hpp"
#include "Platform/Threads/Scheduler.hpp"
#include "Playback/Engine/Client/MPVPlaybackProperty.hpp"
#include "Playback/Engine/Observation/PlaybackObservationHost.hpp"
#include "Playback/Engine/Readings/MPVPlaybackObservation.hpp"
#include "Playback/Engine/Readings/MPVVideoColorObservation.hpp"
#include "Playback/Model/Control/Interface/PlaybackEventsControlling.hpp"
#include "Playback/Model/PlaybackState.hpp"
#include "Playback/Model/State/InternalPlaybackState.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvan {

class PlaybackPositionProjector;
class PlaybackTransportExecutor;
class PlaybackComponents;
class EngineDrivenMovement;
class MPVDecoderExecutionDomain;
class MPVEngineSession;
class MPVMediaLoadSequence;
class MPVNeighbouringFrameProvider;
class MPVRenderView;
class PlaybackCore;
class PlaybackObservationCoordinator;
class PlaybackObservationPublisherHost;
class StablePauseTransition;
class Tracking;

// The engine is polled, never observed: the refresh every 0.1 s, the
// readings it asks for and the scope each must still match, the one place
// where a reading becomes the published state, what the engine was last seen
// doing, and the diagnostics snapshot built from all of it.
//
// Main thread only. The refresh and the readings hold the host weakly, and
// the host owns the publisher.
class PlaybackObservationPublisher final : public PlaybackObservationHost {
public:
    using StateChange = PlaybackEventsControlling::StateChange;
    using DiagnosticsChange = PlaybackEventsControlling::DiagnosticsChange;
    using DiagnosticsDisplayIsRequested = PlaybackEventsControlling::DiagnosticsDisplayIsRequested;

    struct Collaborators {
        // The owner, alive when the publisher is made.
        std::weak_ptr<PlaybackObservationPublisherHost> host;
        // The components made on first use; they outlive the owner.
        PlaybackComponents& components;
        MPVEngineSession& engine;
        // The playback's own state, into which readings are merged.
        PlaybackCore& core;
        Scheduler& scheduler;
        std::shared_ptr<MPVDecoderExecutionDomain> decoderExecution;
        // Without one the standard reader.
        MPVPlaybackPropertyReader readPlaybackProperty;
        MPVRenderView& renderView;
        MPVMediaLoadSequence& mediaLoadSequence;
        const Tracking& tracking;
        std::shared_ptr<StablePauseTransition> stablePause;
        std::shared_ptr<EngineDrivenMovement> engineDrivenMovement;
        std::shared_ptr<MPVNeighbouringFrameProvider> neighbouringFrames;
        // Where the playback stands, and the transport it reads the watchdog
        // and the requested rate of; both outlive the publisher.
        PlaybackPositionProjector& projector;
        PlaybackTransportExecutor& transport;
    };

    static std::vector<AudioTrack> readAudioTracks(const MPVPlaybackObservation& observation);
    static std::vector<VideoTrack> readVideoTracks(const MPVPlaybackObservation& observation);
    static std::vector<SubtitleTrack> readSubtitleTracks(const MPVPlaybackObservation& observation);
    static std::string positionOwnerDescription(const InternalPlaybackState& state);

    explicit PlaybackObservationPublisher(Collaborators collaborators);
    PlaybackObservationPublisher(const PlaybackObservationPublisher&) = delete;
    PlaybackObservationPublisher& operator=(const PlaybackObservationPublisher&) = delete;

    // The refresh tick, every 0.1 s from the start until it is stopped.
    void startRefresh();
    void stopRefresh();
    bool refreshIsRunning() const;
    void refreshState(bool forceTracks);

    // The readings, asked for through the coordinator made on first use.
    PlaybackObservationCoordinator& playbackObservations();
    // A reading taken before a write or a media change must not be applied
    // after it.
    void dropReadings();
    void requestPlaybackObservation(bool telemetryOnly);

    // The coordinator's host.
    PlaybackObservationContext playbackObservationContext() const override;
    void playbackObservationReceived(const MPVPlaybackObservation& observation, bool telemetryOnly) override;
    void publicationObservationReceived(const MPVPlaybackObservation& observation, std::uint64_t serial,
        const FramePublicationOrigin& origin) override;
    void mediaLoadObservationReceived(const MPVPlaybackObservation& observation, const std::string& trigger) override;

    // Readings count only once the active load's file has loaded.
    void applyPlaybackObservation(const MPVPlaybackObservation& observation, bool forceTracks);
    void observeEnginePresentation(std::optional<double> position, double rate, double at,
        std::optional<bool> engineIsPaused);

    // What the engine was last seen doing, until the next load forgets it.
    std::optional<double> lastObservedEnginePosition() const { return lastObservedEnginePosition_; }
    std::optional<bool> lastObservedEnginePaused() const { return lastObservedEnginePaused_; }
    std::optional<double> lastObservedMPVSpeed() const { return lastObservedMPVSpeed_; }
    const MPVVideoColorObservation& observedVideoColor() const { return observedVideoColor_; }
    // The engine settled paused at the position, at the speed, as the media
    // load's accepted picture proves.
    void observeSettledPause(std::optional<double> position, std::optional<double> speed);
    void forgetObservedEngine();

    // Publication.
    void publishState();
    // Building a snapshot asks every owner of a transition, so none is built
    // while nobody looks.
    void publishDiagnostics();
    bool diagnosticsAreWanted() const;
    // Also feeds the transition watchdog the transition in force.
    PlaybackDiagnosticsSnapshot playbackDiagnosticsSnapshot();
    // What is not given is taken from the main view and the frame steps.
    PlaybackTraceOwnershipContext playbackTraceOwnershipContext(std::optional<double> enginePosition,
        std::optional<double> stablePosition, std::optional<double> requestedPosition,
        std::optional<std::string> frameNavigationMode, std::optional<FramePresentationTraceSnapshot> presentation);
    // "paused", "primaryClock" or "logicalClock": the stable mode, or where
    // the handoff in flight goes.
    std::string transportModeDescription();

    // The callbacks the playback's owner installs; none at first.
    StateChange onStateChange;
    DiagnosticsChange onPlaybackDiagnosticsChange;
    DiagnosticsDisplayIsRequested diagnosticsDisplayIsRequested;

private:
    void readPlaybackObservationNow();
    MPVPlaybackObservation::Request playbackObservationRequest(bool telemetryOnly) const;
    void takeObservation(const MPVPlaybackObservation& observation, bool forceTracks,
        std::optional<double> enginePosition, PlaybackState& state);
    void settleAtEndOfMedia(bool engineAtEnd);
    void sampleExtendedDiagnosticsTelemetry(const MPVPlaybackObservation& observation);

    // The callbacks' hold: the host's lifetime, this publisher's address.
    std::weak_ptr<PlaybackObservationPublisher> callbackHold_;
    // Valid while the host lives: the host owns the publisher.
    PlaybackObservationPublisherHost& host_;
    PlaybackComponents& components_;
    PlaybackPositionProjector& projector_;
    PlaybackTransportExecutor& transport_;
    MPVEngineSession& engine_;
    PlaybackCore& core_;
    Scheduler& scheduler_;
    std::shared_ptr<MPVDecoderExecutionDomain> decoderExecution_;
    MPVPlaybackPropertyReader readPlaybackProperty_;
    MPVRenderView& renderView_;
    MPVMediaLoadSequence& mediaLoadSequence_;
    const Tracking& tracking_;
    std::shared_ptr<StablePauseTransition> stablePause_;
    std::shared_ptr<EngineDrivenMovement> engineDrivenMovement_;
    std::shared_ptr<MPVNeighbouringFrameProvider> neighbouringFrames_;

    Timer refreshTimer_;
    std::shared_ptr<PlaybackObservationCoordinator> playbackObservations_;
    std::optional<double> lastObservedMPVSpeed_;
    std::optional<double> lastObservedEnginePosition_;
    std::optional<bool> lastObservedEnginePaused_;
    std::optional<std::string> lastObservedHardwareDecoding_;
    std::optional<std::int64_t> lastObservedDroppedFrameCount_;
    MPVVideoColorObservation observedVideoColor_ {};
    std::optional<std::string> lastMediaContextTraceSessionID_;
};

} // namespace orvan
