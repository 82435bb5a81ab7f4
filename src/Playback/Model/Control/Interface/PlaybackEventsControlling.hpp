/*
 * Declares one getter and one setter for each callback slot, with no storage or behaviour of its
 * own. The on... slots carry news from the playback to its owner and return nothing, while the
 * last four are questions the playback asks and whose answers it uses. Each slot holds a single
 * function, so setting it displaces the previous one; code that wants to add to a callback has to
 * read the current one and wrap it.
 */
#pragma once

#include "Diagnostics/Snapshot/PlaybackDiagnosticsSnapshot.hpp"
#include "Playback/Model/PlaybackState.hpp"
#include "Playback/Model/Positioning/ApproximateSeekResolution.hpp"
#include "Playback/Model/Positioning/CommittedScrubResult.hpp"
#include "Playback/Model/UserFacingPlaybackState.hpp"
#include "Playback/Movement/PresentedPlayheadSample.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace orvan {

// The events role of a playback: the callback properties through which
// changes flow back to its owner, and the providers it asks for values of
// the window's. The owner installs them before load() and replaces them
// whole; an empty function means none is installed. Main thread only,
// callbacks included; see PlaybackControlling for the whole interface.
class PlaybackEventsControlling {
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

    // Virtual so that an implementation can be destroyed through a pointer to this role alone.
    virtual ~PlaybackEventsControlling() = default;

    // Getters return the function by value, so the caller's copy stays usable after the slot is
    // replaced. Test it before calling, since calling an empty std::function throws.
    virtual StateChange onStateChange() const = 0;
    virtual void setOnStateChange(StateChange callback) = 0;
    // Only for a change: an unchanged value is never announced.
    virtual UserFacingStateChange onUserFacingPlaybackStateChange() const = 0;
    virtual void setOnUserFacingPlaybackStateChange(UserFacingStateChange callback) = 0;
    // The snapshot arrives by const reference, as the state does above; a callback that needs it
    // after returning should keep a copy.
    virtual DiagnosticsChange onPlaybackDiagnosticsChange() const = 0;
    virtual void setOnPlaybackDiagnosticsChange(DiagnosticsChange callback) = 0;
    virtual LoadFailure onLoadFailure() const = 0;
    virtual void setOnLoadFailure(LoadFailure callback) = 0;
    virtual VideoTrackFrameReady onVideoTrackFrameReady() const = 0;
    virtual void setOnVideoTrackFrameReady(VideoTrackFrameReady callback) = 0;
    // Unlike the video track callback, this one receives a path, so the receiver can tell which
    // file the frame belongs to.
    virtual VideoFrameReady onVideoFrameReady() const = 0;
    virtual void setOnVideoFrameReady(VideoFrameReady callback) = 0;
    // Shares its function type with onPositionOperationSettled, so the compiler will not notice if
    // the two callbacks are swapped.
    virtual PositionReport onStableAnchorEstablished() const = 0;
    virtual void setOnStableAnchorEstablished(PositionReport callback) = 0;
    virtual PositionReport onPositionOperationSettled() const = 0;
    virtual void setOnPositionOperationSettled(PositionReport callback) = 0;
    virtual CommittedScrubSettled onCommittedScrubSettled() const = 0;
    virtual void setOnCommittedScrubSettled(CommittedScrubSettled callback) = 0;
    virtual ApproximateSeekResolved onApproximateSeekResolved() const = 0;
    virtual void setOnApproximateSeekResolved(ApproximateSeekResolved callback) = 0;

    // Two kinds of absence exist here: an empty function means no provider is installed, and an
    // empty optional means the provider has no position to give now. The presented playhead works
    // the same way.
    virtual LogicalNavigationPosition logicalNavigationPosition() const = 0;
    virtual void setLogicalNavigationPosition(LogicalNavigationPosition callback) = 0;
    virtual PresentedPlayhead presentedPlayhead() const = 0;
    virtual void setPresentedPlayhead(PresentedPlayhead callback) = 0;
    // Returns a plain double, so an installed provider has no way to say that it has no value.
    virtual PlayheadTargetLag playheadTargetLag() const = 0;
    virtual void setPlayheadTargetLag(PlayheadTargetLag callback) = 0;
    virtual DiagnosticsDisplayIsRequested diagnosticsDisplayIsRequested() const = 0;
    virtual void setDiagnosticsDisplayIsRequested(DiagnosticsDisplayIsRequested callback) = 0;
};

} // namespace orvan
