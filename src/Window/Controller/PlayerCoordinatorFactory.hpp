#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvan {

class AutomatedPlaybackDiagnosticsCoordinating;
class FrameExportCoordinating;
class MediaHistoryCoordinating;
class MediaReplacementCoordinating;
class PlaybackControlling;
class PlayerGeometryCoordinating;
class PlayerGestureCoordinating;
class PlayerNavigationCoordinating;
class PlayerPersistenceCoordinating;
class PlayerPresentationCoordinating;
class PlayerWindowController;
class ProjectionCoordinating;
class SpeechAnalysisCoordinating;
class TrackSelectionCoordinating;
class VideoClickPlaybackCoordinating;
class VolumeCoordinating;
class VolumeIndicatorView;

// What the volume coordinator reads of the window on every call, so it
// always acts on the playback in force.
struct VolumeCoordinatorConnections {
    std::function<std::shared_ptr<PlaybackControlling>()> playback;
    // The playback of a file dragged over the window; none without one.
    std::function<std::shared_ptr<PlaybackControlling>()> mirroredPlayback;
    std::function<bool()> mediaIsTransitioning;
    std::function<bool()> allowsIndicatorPresentation;
    std::function<void()> onGestureEnded;
};

// The same for the track selection.
struct TrackSelectionConnections {
    std::function<std::shared_ptr<PlaybackControlling>()> playback;
    std::function<void(const std::string& text, const std::optional<std::string>& symbolName)> showStatus;
    std::function<void(std::int64_t id)> selectVideoPreservingPresentation;
    std::function<void()> save;
};

// Makes the window's coordinators, each on its first use. Every maker gets
// the window it serves, which it may keep as a plain back reference (the
// window owns the coordinator); the window's own closures reach it weakly.
struct PlayerCoordinatorFactory {
    template <class T>
    using Maker = std::function<std::unique_ptr<T>(PlayerWindowController&)>;

    Maker<PlayerGeometryCoordinating> geometry;
    Maker<PlayerPresentationCoordinating> presentation;
    std::function<std::unique_ptr<VolumeCoordinating>(PlayerWindowController&, VolumeCoordinatorConnections)> volume;
    std::function<std::unique_ptr<ProjectionCoordinating>(PlayerWindowController&, VolumeIndicatorView&)> projection;
    Maker<VideoClickPlaybackCoordinating> videoClicks;
    // Shared: operations that restore a cancelled toggle watch their source weakly.
    std::function<std::shared_ptr<PlayerNavigationCoordinating>(PlayerWindowController&)> navigation;
    Maker<PlayerPersistenceCoordinating> sessionPersistence;
    Maker<MediaHistoryCoordinating> history;
    Maker<MediaReplacementCoordinating> mediaReplacement;
    Maker<PlayerGestureCoordinating> gestures;
    Maker<FrameExportCoordinating> frameExport;
    Maker<SpeechAnalysisCoordinating> speechAnalysis;
    Maker<AutomatedPlaybackDiagnosticsCoordinating> automatedDiagnostics;
    std::function<std::unique_ptr<TrackSelectionCoordinating>(PlayerWindowController&, TrackSelectionConnections)>
        trackSelection;

    // The coordinators that serve until each one's full form exists.
    static PlayerCoordinatorFactory standIns();
};

} // namespace orvan
