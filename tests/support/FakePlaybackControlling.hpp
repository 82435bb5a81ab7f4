#pragma once

#include "Playback/Model/PlaybackControlling.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvan::test {

// The calls the playback fakes received, in order, as text such as
// "seek(to: 10, accurate: true)". Fakes of one test may share one log, so
// the order across them shows.
using CallLog = std::vector<std::string>;

// How the call log writes a number: up to six significant digits, so 0.25,
// 1.2501 and 10 read as written.
std::string describe(double value);
std::string describe(bool value);
std::string describe(UserFacingPlaybackState state);
std::string describe(KeyboardNavigationDirection direction);
std::string describe(const std::optional<double>& value);

// A playback that records every operation it receives (property reads are
// not recorded) and answers reads from the public `values`.
//
// With Behaviour::recording every member is the fake's own: it records,
// keeps the obvious state (the user-facing state with its announcement, the
// speed, pause, position, loaded file, tracking rate) and holds stable-anchor
// waits until the test resolves them. With Behaviour::interfaceDefaults the
// members that the interface gives a behaviour of their own record their
// call and then run that behaviour, so a test sees what the interface does
// with a playback that provides only the required members. Callbacks are
// stored in both behaviours; call the interface's own accessor (for example
// fake.PlaybackControlling::onCommittedScrubSettled()) to see its default.
// An engine test may derive from it to lead some members to real components.
class FakePlaybackControlling : public PlaybackControlling {
public:
    enum class Behaviour { recording,
        interfaceDefaults };

    struct Values {
        PlaybackState state {};
        // Absent: the state's position.
        std::optional<double> navigationPosition {};
        double preferredSpeed = 1;
        // Absent: the state's tracking rate.
        std::optional<double> selectedTrackingRate {};
        UserFacingPlaybackState userFacingPlaybackState = UserFacingPlaybackState::paused;
        bool isScrubbing = false;
        bool hasPendingFrameSteps = false;
        std::optional<PlaybackMovementRegime> movementRegime {};
        std::optional<PlaybackPlayheadPresentation> playheadPresentation {};
        std::optional<MediaSessionID> playbackMediaSessionID {};
        // Absent: the interface's snapshot.
        std::optional<PlaybackDiagnosticsSnapshot> diagnosticsSnapshot {};
        bool isPreparingVideoTrack = false;
        ColorProfileDiagnostics colorProfileDiagnostics {};
        PlaybackPositionAuthority endTrackingAuthority = PlaybackPositionAuthority::engine;
    };

    explicit FakePlaybackControlling(Behaviour behaviour = Behaviour::recording,
        std::shared_ptr<CallLog> log = std::make_shared<CallLog>());

    Values values;
    // The policies of the scrub targets received, in order.
    std::vector<ApproximateSeekPolicy> scrubSeekPolicies;
    const std::shared_ptr<CallLog>& log() const { return log_; }
    const CallLog& calls() const { return *log_; }
    void clearCalls() { log_->clear(); }

    // Stable-anchor waits held by the recording behaviour.
    std::size_t pendingStableAnchorWaits() const { return pendingWaits_.size(); }
    // Resolves every held wait, oldest first, with the answer.
    void resolveStableAnchorWaits(bool reached);

    // State and position.
    PlaybackState state() const override { return values.state; }
    double navigationPosition() const override;
    LogicalNavigationPosition logicalNavigationPosition() const override { return logicalNavigationPosition_; }
    void setLogicalNavigationPosition(LogicalNavigationPosition callback) override;
    double preferredSpeed() const override { return values.preferredSpeed; }
    std::optional<double> selectedTrackingRate() const override;
    UserFacingPlaybackState userFacingPlaybackState() const override { return values.userFacingPlaybackState; }
    bool isScrubbing() const override { return values.isScrubbing; }
    bool hasPendingFrameSteps() const override;
    std::optional<PlaybackMovementRegime> movementRegime() const override;
    std::optional<PlaybackPlayheadPresentation> playheadPresentation() const override;
    std::optional<MediaSessionID> playbackMediaSessionID() const override;

    // Playhead, diagnostics and views.
    PresentedPlayhead presentedPlayhead() const override { return presentedPlayhead_; }
    void setPresentedPlayhead(PresentedPlayhead callback) override;
    PlayheadTargetLag playheadTargetLag() const override { return playheadTargetLag_; }
    void setPlayheadTargetLag(PlayheadTargetLag callback) override;
    void refreshPlayheadPresentation() override;
    void playheadPresented(const PresentedPlayheadSample& sample) override;
    PlaybackDiagnosticsSnapshot playbackDiagnosticsSnapshot() const override;
    DiagnosticsDisplayIsRequested diagnosticsDisplayIsRequested() const override
    {
        return diagnosticsDisplayIsRequested_;
    }
    void setDiagnosticsDisplayIsRequested(DiagnosticsDisplayIsRequested callback) override;
    QWidget* videoView() const override { return nullptr; }
    QWidget* projectionVideoView() const override { return nullptr; }

    // Callbacks of events.
    StateChange onStateChange() const override { return onStateChange_; }
    void setOnStateChange(StateChange callback) override { onStateChange_ = std::move(callback); }
    UserFacingStateChange onUserFacingPlaybackStateChange() const override { return onUserFacingStateChange_; }
    void setOnUserFacingPlaybackStateChange(UserFacingStateChange callback) override;
    DiagnosticsChange onPlaybackDiagnosticsChange() const override { return onDiagnosticsChange_; }
    void setOnPlaybackDiagnosticsChange(DiagnosticsChange callback) override;
    LoadFailure onLoadFailure() const override { return onLoadFailure_; }
    void setOnLoadFailure(LoadFailure callback) override { onLoadFailure_ = std::move(callback); }
    bool isPreparingVideoTrack() const override { return values.isPreparingVideoTrack; }
    VideoTrackFrameReady onVideoTrackFrameReady() const override { return onVideoTrackFrameReady_; }
    void setOnVideoTrackFrameReady(VideoTrackFrameReady callback) override;
    VideoFrameReady onVideoFrameReady() const override { return onVideoFrameReady_; }
    void setOnVideoFrameReady(VideoFrameReady callback) override { onVideoFrameReady_ = std::move(callback); }
    PositionReport onStableAnchorEstablished() const override { return onStableAnchorEstablished_; }
    void setOnStableAnchorEstablished(PositionReport callback) override;
    PositionReport onPositionOperationSettled() const override { return onPositionOperationSettled_; }
    void setOnPositionOperationSettled(PositionReport callback) override;
    CommittedScrubSettled onCommittedScrubSettled() const override { return onCommittedScrubSettled_; }
    void setOnCommittedScrubSettled(CommittedScrubSettled callback) override;
    ApproximateSeekResolved onApproximateSeekResolved() const override { return onApproximateSeekResolved_; }
    void setOnApproximateSeekResolved(ApproximateSeekResolved callback) override;

    // Media lifecycle and rendering.
    void load(const std::filesystem::path& url, std::optional<double> position, double preferredSpeed, bool paused,
        bool isAtEnd) override;
    void setBackgroundPreloading(bool enabled) override;
    void setPendingLoadPaused(bool paused) override;
    bool relocateMedia(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void unload() override;
    void completePendingLoad() override;
    void activateVideoRenderer() override;
    void activateVideoRenderer(std::function<void()> onFirstFramePublished) override;
    void presentPreparedVideoFrame() override;
    void setProjectionRenderingEnabled(bool enabled) override;
    void setColorProfileEnabled(bool enabled) override;
    void setControlsBackdrop(double alpha) override;
    ColorProfileDiagnostics colorProfileDiagnostics() const override;
    void copyCurrentVideoFrame(VideoFrameCompletion completion) override;
    void shutdown() override;

    // Pause, seek and scrub.
    void selectUserFacingPlaybackState(UserFacingPlaybackState state) override;
    void setPausedInternally(bool paused) override;
    void setPaused(bool paused) override;
    void seek(double to, bool accurate) override;
    void seekBy(double delta) override;
    void setScrubbing(bool scrubbing) override;
    void beginScrubPositionSession() override;
    void pauseEngineForScrubbing() override;
    void replaceScrubPositionTarget(double target, bool evenIfDisplayed,
        std::optional<OrderedFramePresentation::Direction> presentationDirection,
        ApproximateSeekPolicy seekPolicy) override;
    void finishCommittedScrubPosition(double position, CommittedScrubPurpose purpose) override;
    void finishScrubPositionAsPaused(double position) override;
    void finishPlayingScrubPosition(double position) override;
    void finishContinuousScrubPosition(double position, CommittedScrubPurpose purpose) override;
    void resumePlayingFromPreparedPosition(double position) override;
    void resumeTrackingFromPreparedPosition(double position, double rate) override;
    void cancelScrubPositionTransaction() override;

    // Keyboard navigation, frames, volume, speed and tracking.
    void beginKeyboardNavigation(KeyboardNavigationDirection direction, bool allowsAudio) override;
    void changeKeyboardNavigationDirection(KeyboardNavigationDirection direction) override;
    void previewKeyboardNavigation(double position, KeyboardNavigationDirection direction,
        ApproximateSeekPolicy seekPolicy) override;
    void endKeyboardNavigation(double position, bool resumePlayback, KeyboardNavigationRelease release) override;
    void cancelKeyboardNavigation(bool resumePlayback) override;
    void stepFrame(KeyboardNavigationDirection direction,
        std::optional<PlaybackTracePrecisionSource> traceSource) override;
    void setVolume(double volume) override;
    void setMuted(bool muted) override;
    void setSpeed(double rate) override;
    void setTrackingRate(double rate) override;
    void rebaseTracking(double position) override;
    PlaybackPositionAuthority endTracking(double position, bool resumePlayback) override;
    void stopTracking(bool paused) override;

    // Anchors, tracks and subtitles.
    void waitForStablePlaybackAnchor(double position, Continuation<bool> completion,
        const CancellationToken& cancellation) override;
    void waitForStablePlaybackAnchor(Continuation<bool> completion, const CancellationToken& cancellation) override;
    void refreshTrackList() override;
    void selectAudioTrack(std::int64_t id) override;
    void selectVideoTrack(std::int64_t id) override;
    void selectSubtitleTrack(std::int64_t id) override;
    void setSubtitlesVisible(bool visible) override;
    void setSubtitleMarginOffset(double offset) override;
    void prepareSubtitleMarginOffset(double offset, std::function<void()> completion) override;
    void addSubtitle(const std::filesystem::path& url) override;
    void removeSubtitle(std::int64_t id) override;

private:
    bool usesDefaults() const { return behaviour_ == Behaviour::interfaceDefaults; }
    void record(std::string call) { log_->push_back(std::move(call)); }
    // Sets the user-facing state and announces a change.
    void changeUserFacingState(UserFacingPlaybackState state);

    Behaviour behaviour_;
    std::shared_ptr<CallLog> log_;
    std::vector<Continuation<bool>> pendingWaits_;

    LogicalNavigationPosition logicalNavigationPosition_;
    PresentedPlayhead presentedPlayhead_;
    PlayheadTargetLag playheadTargetLag_;
    DiagnosticsDisplayIsRequested diagnosticsDisplayIsRequested_;
    StateChange onStateChange_;
    UserFacingStateChange onUserFacingStateChange_;
    DiagnosticsChange onDiagnosticsChange_;
    LoadFailure onLoadFailure_;
    VideoTrackFrameReady onVideoTrackFrameReady_;
    VideoFrameReady onVideoFrameReady_;
    PositionReport onStableAnchorEstablished_;
    PositionReport onPositionOperationSettled_;
    CommittedScrubSettled onCommittedScrubSettled_;
    ApproximateSeekResolved onApproximateSeekResolved_;
};

} // namespace orvan::test
