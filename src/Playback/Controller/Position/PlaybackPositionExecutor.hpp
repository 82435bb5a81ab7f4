#pragma once

#include "Diagnostics/Trace/Semantic/Precision/PlaybackTracePrecisionSource.hpp"
#include "Playback/Model/Positioning/ApproximateSeekPolicy.hpp"
#include "Playback/Model/Positioning/CommittedScrubPurpose.hpp"
#include "Playback/Model/Positioning/KeyboardNavigationDirection.hpp"
#include "Playback/Model/Positioning/KeyboardNavigationRelease.hpp"
#include "Playback/Model/State/Movement/OrderedFramePresentation.hpp"
#include "Playback/Position/Admission/PositionOperationHost.hpp"
#include "Playback/Transport/PlaybackTransportFamily.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace orvan {

class PlaybackComponents;
class PlaybackTeardown;
class EngineDrivenMovement;
class FrameStepping;
class MPVEngineSession;
class MPVMediaLoadSequence;
class MPVRenderView;
class PlaybackCore;
class PlaybackEventsControlling;
class PlaybackPositionExecutorHost;
class PlaybackPositionProjector;
class StablePauseTransition;
class Tracking;

// How seeks, scrubs, held-key navigation and single-frame steps become work
// for the position operations and frame stepping, and what the playback
// answers the position operations as their host: the transport they take
// over, the anchors they settle, and the playback they resume from the
// position they prepared.
//
// Main thread only. The host owns the executor; a command's late answer holds
// the host weakly.
class PlaybackPositionExecutor final : public PositionOperationHost {
public:
    struct Collaborators {
        // The owner, alive when the executor is made.
        std::weak_ptr<PlaybackPositionExecutorHost> host;
        // The components made on first use; they outlive the owner.
        PlaybackComponents& components;
        // The teardowns that span the playback; they outlive the owner.
        PlaybackTeardown& teardown;
        // The playback's own state, which the executor commits positions to.
        PlaybackCore& core;
        MPVEngineSession& engine;
        MPVMediaLoadSequence& mediaLoadSequence;
        MPVRenderView& renderView;
        // Where the playback is, and in which internal state.
        PlaybackPositionProjector& projector;
        std::shared_ptr<StablePauseTransition> stablePause;
        std::shared_ptr<EngineDrivenMovement> engineDrivenMovement;
        std::shared_ptr<FrameStepping> frameStepping;
        Tracking& tracking;
        // The playback's callbacks, read when each is due.
        const PlaybackEventsControlling& events;
    };

    explicit PlaybackPositionExecutor(Collaborators collaborators);
    PlaybackPositionExecutor(const PlaybackPositionExecutor&) = delete;
    PlaybackPositionExecutor& operator=(const PlaybackPositionExecutor&) = delete;

    // Seeks and scrubs.
    // A target that is not a number is no place to go.
    void seek(double to, bool accurate);
    void seekBy(double delta);
    void pauseEngineForScrubbing();
    void beginScrubPositionSession();
    // Without a scrub the target becomes an exact seek.
    void replaceScrubPositionTarget(double target, bool evenIfDisplayed,
        std::optional<OrderedFramePresentation::Direction> presentationDirection, ApproximateSeekPolicy seekPolicy);
    void finishScrubPositionAsPaused(double position);
    void finishPlayingScrubPosition(double position);
    void finishCommittedScrubPosition(double position, CommittedScrubPurpose purpose);
    void finishContinuousScrubPosition(double position, CommittedScrubPurpose purpose);
    void cancelScrubPositionTransaction();

    // Held-key navigation and single-frame steps.
    void beginKeyboardNavigation(KeyboardNavigationDirection direction, bool allowsAudio);
    void changeKeyboardNavigationDirection(KeyboardNavigationDirection direction);
    void previewKeyboardNavigation(double target, KeyboardNavigationDirection direction,
        ApproximateSeekPolicy seekPolicy);
    void endKeyboardNavigation(double position, bool resumePlayback, KeyboardNavigationRelease release);
    void cancelKeyboardNavigation(bool resumePlayback);
    // A held key of the media before is no navigation of the next.
    void forgetKeyboardNavigation() { keyboardNavigationDirection_.reset(); }
    // Sound alone has no frames to step through: the step is refused.
    void stepFrame(KeyboardNavigationDirection direction, std::optional<PlaybackTracePrecisionSource> traceSource);

    // The position operations' host.
    PlaybackTransportState positionTransportState() const override;
    MediaSessionID positionMediaSessionID() const override;
    double positionNavigationPosition() const override;
    void positionOperationDidUpdate(const PositionOperationUpdate& update) override;
    void cancelFrameSteppingForPositionOperation() override;
    // A position operation takes the picture over from any pause.
    void takeGoalDirectedPositionPresentationOwnership() override;
    void requestPausedTransportForPositionOperation() override;
    bool beginPositionStableAnchorSettlement(StablePlaybackAnchorSettlementReason reason,
        std::optional<double> proposedPosition) override;
    void cancelPositionStableAnchorSettlement(StablePlaybackAnchorSettlementReason reason,
        std::optional<double> proposedPosition) override;
    void cancelCurrentPositionStableAnchor() override;
    void establishPositionStableAnchorIfPending(StablePlaybackAnchorSettlementReason reason, double proposedPosition,
        double position, std::optional<std::uint64_t> publicationSerial) override;
    void completeStablePausedScrub(double position) override;
    // A scrub or seek has prepared its final frame while the user wants
    // playback: the engine starts straight from it.
    void resumePlayingFromPreparedPosition(double position) override;
    void resumeTrackingFromPreparedPosition(double position, double rate) override;
    void positionOperationDidSettle(double position) override;
    void committedScrubDidSettle(const CommittedScrubResult& result) override;
    void approximateSeekDidResolve(const ApproximateSeekResolution& resolution) override;
    // Offers the diagnostics display a fresh snapshot, when it is wanted.
    void positionOperationStateDidChange() override;
    void selectVideoTrack(std::int64_t trackID, const PositionOperationToken& token) override;
    void requestVideoTrackDimensions() override;
    void videoTrackFrameAccepted() override;
    void positionPauseEngine() override { pauseEngineForScrubbing(); }
    bool positionPauseCorrectionIsCurrent(const PauseOperationIdentity& identity) const override;
    void positionPauseCorrectionSettled(const PauseOperationIdentity& identity, const PositionOperationToken& child,
        double position, std::optional<std::uint64_t> publicationSerial) override;

private:
    void restartRunningForwardScrubAsPaused();
    bool preparedPositionIsAtBoundary(double position, double rate);
    // Where the transport is heading: a handoff's destination, else its mode.
    PlaybackTransportFamily desiredTransportFamily() const;
    double navigationPosition() const;

    // Late answers hold the host weakly.
    std::weak_ptr<PlaybackPositionExecutorHost> hostHold_;
    // Valid while the host lives: the host owns the executor.
    PlaybackPositionExecutorHost& host_;
    PlaybackComponents& components_;
    PlaybackTeardown& teardown_;
    PlaybackCore& core_;
    MPVEngineSession& engine_;
    MPVMediaLoadSequence& mediaLoadSequence_;
    MPVRenderView& renderView_;
    PlaybackPositionProjector& projector_;
    std::shared_ptr<StablePauseTransition> stablePause_;
    std::shared_ptr<EngineDrivenMovement> engineDrivenMovement_;
    std::shared_ptr<FrameStepping> frameStepping_;
    Tracking& tracking_;
    const PlaybackEventsControlling& events_;
    std::optional<KeyboardNavigationDirection> keyboardNavigationDirection_;
};

} // namespace orvan
