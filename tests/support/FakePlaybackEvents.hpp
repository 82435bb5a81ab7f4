/*
 * Keeps one slot for each callback or provider and never calls any of them itself. A test drives
 * the code under test by reading a slot back through its getter and calling the result. The
 * user-facing state callback is the exception: its slot sits in the shared FakePlaybackRecord
 * base, where changeUserFacingState() calls it when another role fake changes the state.
 * Installing or reading a callback leaves no entry in the call log, so log comparisons are
 * unaffected by wiring.
 */
#pragma once

#include "FakePlaybackRecord.hpp"
#include "Playback/Model/Control/Interface/PlaybackEventsControlling.hpp"

#include <utility>

namespace orvan::test {

// The events role of a playback: it stores the callbacks and providers it is
// given and hands them back; the other role fakes announce the user-facing
// state through the one installed here.
class FakePlaybackEvents : public virtual PlaybackEventsControlling, public virtual FakePlaybackRecord {
public:
    // FakePlaybackRecord is a virtual base, so this initializer runs only when FakePlaybackEvents
    // is the complete object. In a playback combined from several role fakes, the most derived
    // class constructs the record, and a log passed here is ignored. Such a class has to hand the
    // shared log to FakePlaybackRecord itself.
    explicit FakePlaybackEvents(std::shared_ptr<CallLog> log = std::make_shared<CallLog>())
        : FakePlaybackRecord(std::move(log))
    {
    }

    // The getters return by value, so what a test obtained earlier stays as it was when a later
    // setter call replaces the slot. Before the first setter call the result is the
    // default-constructed value.
    StateChange onStateChange() const override { return onStateChange_; }
    void setOnStateChange(StateChange callback) override { onStateChange_ = std::move(callback); }
    UserFacingStateChange onUserFacingPlaybackStateChange() const override { return onUserFacingStateChange_; }
    void setOnUserFacingPlaybackStateChange(UserFacingStateChange callback) override
    {
        // Writes the slot inherited from FakePlaybackRecord. Because that base is shared,
        // setPaused() on the transport role or load() on the media role of the same object
        // announces through this callback. A second copy declared in this class would hide the
        // inherited one and silence those announcements.
        onUserFacingStateChange_ = std::move(callback);
    }
    DiagnosticsChange onPlaybackDiagnosticsChange() const override { return onDiagnosticsChange_; }
    void setOnPlaybackDiagnosticsChange(DiagnosticsChange callback) override
    {
        onDiagnosticsChange_ = std::move(callback);
    }
    LoadFailure onLoadFailure() const override { return onLoadFailure_; }
    void setOnLoadFailure(LoadFailure callback) override { onLoadFailure_ = std::move(callback); }
    VideoTrackFrameReady onVideoTrackFrameReady() const override { return onVideoTrackFrameReady_; }
    void setOnVideoTrackFrameReady(VideoTrackFrameReady callback) override
    {
        onVideoTrackFrameReady_ = std::move(callback);
    }
    VideoFrameReady onVideoFrameReady() const override { return onVideoFrameReady_; }
    void setOnVideoFrameReady(VideoFrameReady callback) override { onVideoFrameReady_ = std::move(callback); }
    PositionReport onStableAnchorEstablished() const override { return onStableAnchorEstablished_; }
    void setOnStableAnchorEstablished(PositionReport callback) override
    {
        onStableAnchorEstablished_ = std::move(callback);
    }
    PositionReport onPositionOperationSettled() const override { return onPositionOperationSettled_; }
    void setOnPositionOperationSettled(PositionReport callback) override
    {
        onPositionOperationSettled_ = std::move(callback);
    }
    CommittedScrubSettled onCommittedScrubSettled() const override { return onCommittedScrubSettled_; }
    void setOnCommittedScrubSettled(CommittedScrubSettled callback) override
    {
        onCommittedScrubSettled_ = std::move(callback);
    }
    ApproximateSeekResolved onApproximateSeekResolved() const override { return onApproximateSeekResolved_; }
    void setOnApproximateSeekResolved(ApproximateSeekResolved callback) override
    {
        onApproximateSeekResolved_ = std::move(callback);
    }

    // From here on the slots hold functions that answer a question instead of reporting an event.
    // They are kept in the same way, and no fake value is computed from them.
    LogicalNavigationPosition logicalNavigationPosition() const override { return logicalNavigationPosition_; }
    void setLogicalNavigationPosition(LogicalNavigationPosition callback) override
    {
        logicalNavigationPosition_ = std::move(callback);
    }
    PresentedPlayhead presentedPlayhead() const override { return presentedPlayhead_; }
    void setPresentedPlayhead(PresentedPlayhead callback) override { presentedPlayhead_ = std::move(callback); }
    PlayheadTargetLag playheadTargetLag() const override { return playheadTargetLag_; }
    void setPlayheadTargetLag(PlayheadTargetLag callback) override { playheadTargetLag_ = std::move(callback); }
    DiagnosticsDisplayIsRequested diagnosticsDisplayIsRequested() const override
    {
        return diagnosticsDisplayIsRequested_;
    }
    void setDiagnosticsDisplayIsRequested(DiagnosticsDisplayIsRequested callback) override
    {
        diagnosticsDisplayIsRequested_ = std::move(callback);
    }

private:
    // There is no member for the user-facing state change here, since the base already owns it.
    StateChange onStateChange_;
    DiagnosticsChange onDiagnosticsChange_;
    LoadFailure onLoadFailure_;
    VideoTrackFrameReady onVideoTrackFrameReady_;
    VideoFrameReady onVideoFrameReady_;
    PositionReport onStableAnchorEstablished_;
    PositionReport onPositionOperationSettled_;
    CommittedScrubSettled onCommittedScrubSettled_;
    ApproximateSeekResolved onApproximateSeekResolved_;
    LogicalNavigationPosition logicalNavigationPosition_;
    PresentedPlayhead presentedPlayhead_;
    PlayheadTargetLag playheadTargetLag_;
    DiagnosticsDisplayIsRequested diagnosticsDisplayIsRequested_;
};

} // namespace orvan::test
