#pragma once

#include "Diagnostics/Snapshot/PlaybackDiagnosticsSnapshot.hpp"
#include "Diagnostics/Trace/PlaybackTracePrecisionSource.hpp"
#include "Platform/Cancellation.hpp"
#include "Platform/Continuation.hpp"
#include "Playback/Model/ApproximateSeekPolicy.hpp"
#include "Playback/Model/ApproximateSeekResolution.hpp"
#include "Playback/Model/ColorProfileDiagnostics.hpp"
#include "Playback/Model/CommittedScrubPurpose.hpp"
#include "Playback/Model/CommittedScrubResult.hpp"
#include "Playback/Model/KeyboardNavigationDirection.hpp"
#include "Playback/Model/KeyboardNavigationRelease.hpp"
#include "Playback/Model/MediaSessionID.hpp"
#include "Playback/Model/OrderedFramePresentation.hpp"
#include "Playback/Model/PlaybackMovementRegime.hpp"
#include "Playback/Model/PlaybackPlayheadPresentation.hpp"
#include "Playback/Model/PlaybackPositionAuthority.hpp"
#include "Playback/Model/PlaybackState.hpp"
#include "Playback/Model/UserFacingPlaybackState.hpp"
#include "Playback/Movement/PresentedPlayheadSample.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QImage;
class QWidget;

namespace orvan {

// The one interface through which the window, the views, the input
// controls, media replacement and the automated diagnostics drive and read a
// playback. A playback is an object with identity: several live at once (the
// current one, a staging one, a retiring one) and callers tell them apart by
// identity, so it is handed out by std::shared_ptr and watched by
// std::weak_ptr.
//
// Main thread only, members and callbacks alike. Changes flow back through
// the callback properties, which the owner installs before load() and
// replaces whole; an empty function means none is installed. Where a member
// has a body here, that body is the behaviour of a playback that does not
// provide its own.
//
// Calling order: create, install callbacks, load(); shutdown() last. Scrubs
// and held-key navigation run in sessions: begin, move the target any number
// of times, then finish or cancel.
class PlaybackControlling {
public:
    using StateChange = std::function<void(const PlaybackState&)>;
    using UserFacingStateChange = std::function<void(UserFacingPlaybackState)>;
    using DiagnosticsChange = std::function<void(const PlaybackDiagnosticsSnapshot&)>;
    using LoadFailure = std::function<void(const std::filesystem::path& url, const std::string& message)>;
    using VideoTrackFrameReady = std::function<void()>;
    using VideoFrameReady = std::function<void(const std::filesystem::path& url)>;
    using PositionReport = std::function<void(double position)>;
    using CommittedScrubSettled = std::function<void(const CommittedScrubResult&)>;
    using ApproximateSeekResolved = std::function<void(const ApproximateSeekResolution&)>;
    using LogicalNavigationPosition = std::function<std::optional<double>()>;
    using PresentedPlayhead = std::function<std::optional<PresentedPlayheadSample>()>;
    using PlayheadTargetLag = std::function<double()>;
    using DiagnosticsDisplayIsRequested = std::function<bool()>;
    using VideoFrameCompletion = std::function<void(std::optional<QImage>)>;

    // How far from the waited-for position a stable anchor may settle.
    static constexpr double stableAnchorTolerance = 0.35;

    virtual ~PlaybackControlling() = default;

    // State and position.
    virtual PlaybackState state() const = 0;
    // Where relative seeks and navigation start: the implementation's
    // projection of its transport and movement, not the raw engine position.
    virtual double navigationPosition() const;
    virtual LogicalNavigationPosition logicalNavigationPosition() const;
    virtual void setLogicalNavigationPosition(LogicalNavigationPosition callback);
    // 1 until load() or setSpeed() sets it.
    virtual double preferredSpeed() const = 0;
    virtual std::optional<double> selectedTrackingRate() const;
    virtual UserFacingPlaybackState userFacingPlaybackState() const = 0;
    virtual bool isScrubbing() const = 0;
    virtual bool hasPendingFrameSteps() const;
    virtual std::optional<PlaybackMovementRegime> movementRegime() const;
    virtual std::optional<PlaybackPlayheadPresentation> playheadPresentation() const;
    virtual std::optional<MediaSessionID> playbackMediaSessionID() const;

    // Playhead, diagnostics and views.
    virtual PresentedPlayhead presentedPlayhead() const;
    virtual void setPresentedPlayhead(PresentedPlayhead callback);
    virtual PlayheadTargetLag playheadTargetLag() const;
    virtual void setPlayheadTargetLag(PlayheadTargetLag callback);
    virtual void refreshPlayheadPresentation();
    virtual void playheadPresented(const PresentedPlayheadSample& sample);
    virtual PlaybackDiagnosticsSnapshot playbackDiagnosticsSnapshot() const;
    virtual DiagnosticsDisplayIsRequested diagnosticsDisplayIsRequested() const;
    virtual void setDiagnosticsDisplayIsRequested(DiagnosticsDisplayIsRequested callback);
    // Non-owning; the playback keeps its views.
    virtual QWidget* videoView() const = 0;
    // Null when there is no projection view.
    virtual QWidget* projectionVideoView() const;

    // Callbacks of events.
    virtual StateChange onStateChange() const = 0;
    virtual void setOnStateChange(StateChange callback) = 0;
    // Only for a change: an unchanged value is never announced.
    virtual UserFacingStateChange onUserFacingPlaybackStateChange() const;
    virtual void setOnUserFacingPlaybackStateChange(UserFacingStateChange callback);
    virtual DiagnosticsChange onPlaybackDiagnosticsChange() const = 0;
    virtual void setOnPlaybackDiagnosticsChange(DiagnosticsChange callback) = 0;
    virtual LoadFailure onLoadFailure() const = 0;
    virtual void setOnLoadFailure(LoadFailure callback) = 0;
    virtual bool isPreparingVideoTrack() const = 0;
    virtual VideoTrackFrameReady onVideoTrackFrameReady() const = 0;
    virtual void setOnVideoTrackFrameReady(VideoTrackFrameReady callback) = 0;
    virtual VideoFrameReady onVideoFrameReady() const = 0;
    virtual void setOnVideoFrameReady(VideoFrameReady callback) = 0;
    virtual PositionReport onStableAnchorEstablished() const = 0;
    virtual void setOnStableAnchorEstablished(PositionReport callback) = 0;
    virtual PositionReport onPositionOperationSettled() const = 0;
    virtual void setOnPositionOperationSettled(PositionReport callback) = 0;
    virtual CommittedScrubSettled onCommittedScrubSettled() const;
    virtual void setOnCommittedScrubSettled(CommittedScrubSettled callback);
    virtual ApproximateSeekResolved onApproximateSeekResolved() const;
    virtual void setOnApproximateSeekResolved(ApproximateSeekResolved callback);

    // Media lifecycle and rendering.
    // Starts at position (absent: the beginning), but at the beginning when
    // the media is at its end and is to play.
    virtual void load(const std::filesystem::path& url, std::optional<double> position, double preferredSpeed,
        bool paused, bool isAtEnd)
        = 0;
    virtual void setBackgroundPreloading(bool enabled);
    virtual void setPendingLoadPaused(bool paused);
    // True, without a reload or a publication, when the loaded file is from.
    virtual bool relocateMedia(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    virtual void unload() = 0;
    virtual void completePendingLoad() = 0;
    virtual void activateVideoRenderer();
    virtual void activateVideoRenderer(std::function<void()> onFirstFramePublished);
    virtual void presentPreparedVideoFrame() = 0;
    virtual void setProjectionRenderingEnabled(bool enabled);
    virtual void setColorProfileEnabled(bool enabled);
    virtual void setControlsBackdrop(double alpha);
    virtual ColorProfileDiagnostics colorProfileDiagnostics() const;
    virtual void copyCurrentVideoFrame(VideoFrameCompletion completion);
    virtual void shutdown() = 0;

    // Pause, seek and scrub.
    virtual void selectUserFacingPlaybackState(UserFacingPlaybackState state) = 0;
    virtual void setPausedInternally(bool paused) = 0;
    virtual void setPaused(bool paused) = 0;
    virtual void seek(double to, bool accurate) = 0;
    virtual void seekBy(double delta) = 0;
    virtual void setScrubbing(bool scrubbing);
    virtual void beginScrubPositionSession();
    virtual void pauseEngineForScrubbing();
    // Callers that name no policy get exact targets with frames on the way;
    // evenIfDisplayed is false unless a caller has a reason.
    virtual void replaceScrubPositionTarget(double target, bool evenIfDisplayed,
        std::optional<OrderedFramePresentation::Direction> presentationDirection,
        ApproximateSeekPolicy seekPolicy = ApproximateSeekPolicy::exactWithIntermediaryFrames());
    virtual void finishCommittedScrubPosition(double position, CommittedScrubPurpose purpose);
    virtual void finishScrubPositionAsPaused(double position);
    virtual void finishPlayingScrubPosition(double position);
    virtual void finishContinuousScrubPosition(double position, CommittedScrubPurpose purpose) = 0;
    virtual void resumePlayingFromPreparedPosition(double position);
    virtual void resumeTrackingFromPreparedPosition(double position, double rate);
    virtual void cancelScrubPositionTransaction();

    // Keyboard navigation, frames, volume, speed and tracking.
    virtual void beginKeyboardNavigation(KeyboardNavigationDirection direction, bool allowsAudio);
    virtual void changeKeyboardNavigationDirection(KeyboardNavigationDirection direction);
    virtual void previewKeyboardNavigation(double position, KeyboardNavigationDirection direction,
        ApproximateSeekPolicy seekPolicy);
    virtual void endKeyboardNavigation(double position, bool resumePlayback, KeyboardNavigationRelease release);
    virtual void cancelKeyboardNavigation(bool resumePlayback);
    // Without a trace source the implementation labels the step from its
    // own state.
    virtual void stepFrame(KeyboardNavigationDirection direction,
        std::optional<PlaybackTracePrecisionSource> traceSource)
        = 0;
    virtual void setVolume(double volume) = 0;
    virtual void setMuted(bool muted) = 0;
    virtual void setSpeed(double rate) = 0;
    virtual void setTrackingRate(double rate);
    virtual void rebaseTracking(double position);
    virtual PlaybackPositionAuthority endTracking(double position, bool resumePlayback);
    virtual void stopTracking(bool paused);

    // Anchors, tracks and subtitles.
    // Completes on the main thread, never inside this call: true once the
    // playback rests on a stable anchor within stableAnchorTolerance of the
    // position, false when the wait times out (or, where the implementation
    // honours it, when the token is cancelled first). Any number of waits
    // may be outstanding.
    virtual void waitForStablePlaybackAnchor(double position, Continuation<bool> completion,
        const CancellationToken& cancellation = {});
    // The same for an anchor at any position.
    virtual void waitForStablePlaybackAnchor(Continuation<bool> completion,
        const CancellationToken& cancellation = {});
    virtual void refreshTrackList();
    virtual void selectAudioTrack(std::int64_t id) = 0;
    virtual void selectVideoTrack(std::int64_t id) = 0;
    virtual void selectSubtitleTrack(std::int64_t id);
    virtual void setSubtitlesVisible(bool visible);
    virtual void setSubtitleMarginOffset(double offset) = 0;
    virtual void prepareSubtitleMarginOffset(double offset, std::function<void()> completion);
    virtual void addSubtitle(const std::filesystem::path& url);
    virtual void removeSubtitle(std::int64_t id);

    // The whole-number margin a subtitle offset applies: absent for an
    // offset that is not finite; otherwise clamped to 0...2147483647 and
    // rounded half away from zero.
    static std::optional<std::int64_t> appliedSubtitleMarginOffset(double offset);
};

// Conveniences that always run as written, through the members.
void stepForward(PlaybackControlling& playback);
void stepBackward(PlaybackControlling& playback);
void finishContinuousScrubPosition(PlaybackControlling& playback, double position);

} // namespace orvan
