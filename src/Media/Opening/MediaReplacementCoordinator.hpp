#pragma once

#include "Media/Opening/MediaReplacementCoordinating.hpp"
#include "Playback/Model/Control/Operations/CancelledPlaybackToggleSnapshot.hpp"

#include <QSizeF>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvan {

class PlayerWindowController;
struct PlaybackState;

// Opens a file into the one player window without a gap. The outgoing
// playback keeps rendering and stays on screen while a second one, made by
// the window's playback factory, loads the new file; once that one has
// loaded the requested file, knows its kind and, for video, has its first
// picture published through the shared view, it becomes the window's
// playback and, in one screen update, the window takes its size and shows
// that picture. The outgoing playback is shut down on the next turn of the
// main loop. Without a factory the window's one playback loads the file and
// its states are held back until the file is ready.
//
// It is also the one gate from every playback to the window: it installs
// each one's callbacks, and a state reaches the window only from the
// current playback and never while a replacement hides it.
//
// A file dragged over the window starts loading at once in a playback of
// its own, the drag candidate, so that a drop replaces the media through
// the same commit, often at once; a drag that ends elsewhere shuts it down.
//
// A failed open ends the replacement, keeps the outgoing playback (its play
// state put back) and shows the reason; a candidate that fails only turns
// the drag down. Main thread only; the window owns
// it, and every closure it installs does nothing once it is gone.
class MediaReplacementCoordinator final : public MediaReplacementCoordinating {
public:
    explicit MediaReplacementCoordinator(PlayerWindowController& player);
    ~MediaReplacementCoordinator() override;
    MediaReplacementCoordinator(const MediaReplacementCoordinator&) = delete;
    MediaReplacementCoordinator& operator=(const MediaReplacementCoordinator&) = delete;

    // The maker the window's coordinator factory holds.
    static std::unique_ptr<MediaReplacementCoordinating> make(PlayerWindowController& player);

    void beginOpen(const std::filesystem::path& url, bool revealWindowWhenReady, bool useNaturalVideoSize,
        const MediaReplacementBehavior& behavior) override;
    void configureCallbacks(const std::shared_ptr<PlaybackControlling>& playback) override;
    bool isTransitioning() const override { return isTransitioning_; }
    bool preservesControlsDuringTransition() const override { return preservesControlsDuringTransition_; }
    bool hasPendingMedia() const override { return requestedURL_.has_value(); }
    MediaSnapshot historyOrigin(const MediaSnapshot& fallback) const override;
    std::shared_ptr<PlaybackControlling> dragCandidatePlayback() const override;
    bool beginDragCandidate(const std::filesystem::path& url) override;
    bool hasDragCandidate() const override { return dragCandidate_.has_value(); }
    void cancelDragCandidate() override;
    bool acceptDrop(const std::filesystem::path& url) override;
    std::vector<std::shared_ptr<PlaybackControlling>> livePlaybacks() const override;
    void setColorProfileEnabled(bool enabled) override;
    void relocateHistoryReferences(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void prepareForUnload() override;

private:
    using Engine = std::shared_ptr<PlaybackControlling>;

    // Opening.
    void beginTransition();
    void attachPermanentVideoViewIfNeeded();
    bool isReadyToCommit(const PlaybackState& state, const Engine& engine) const;

    // The drag candidate: recognised, its first picture, its promotion.
    bool isDragCandidate(const Engine& engine) const;
    void dragCandidateStateChanged(const PlaybackState& state);
    void dragCandidateFrameReady(const std::filesystem::path& url);
    void promoteDragCandidate();
    void dragCandidateFailed(const std::filesystem::path& url, const std::string& message);

    // The routers of the playbacks' reports.
    void stateChanged(const PlaybackState& state, const Engine& engine);
    void startRendererSwitch(const PlaybackState& state, const Engine& engine);
    bool rendererSwitchIsStillWanted(const Engine& engine) const;
    void videoFrameReady(const std::filesystem::path& url, const Engine& engine);
    void loadFailed(const std::filesystem::path& url, const std::string& message, const Engine& engine);
    void presentLoadFailure(const std::filesystem::path& url, const std::string& message, bool windowWasNeverShown);

    // The handover and the commit.
    void promoteStagingPlayback(const Engine& engine, bool rendererIsActive);
    void applyActiveStateAndCommitIfNeeded(const PlaybackState& state);
    void commitPresentation(bool hasVideo, const std::function<void()>& applyGeometry);
    void completeSuccessfulOpen(const std::optional<MediaReplacementBehavior>& behavior);
    void revealWindowAfterCommitIfNeeded();
    void discardStagingPlayback();
    void discardRetiringPlayback(bool immediately);
    // Shut down on the next turn of the main loop, or by an unload first.
    void deferShutdown(const Engine& engine);
    void shutDownDeferredPlaybacks();

    bool isCurrent(const Engine& engine) const;

    // A file dragged over the window and the playback preloading it.
    struct DragCandidate {
        Engine playback;
        // As the view delivered it: a drop must name the same file.
        std::filesystem::path originalURL;
        // What the playback loads.
        std::filesystem::path url;
        bool dropRequested = false;
        // The playback published a state of the file with a known kind.
        bool recognized = false;
        // It reported the file's first prepared picture.
        bool videoReady = false;
    };

    PlayerWindowController& player_;
    Engine stagingPlayback_;
    // The staging playback while its renderer switch is in flight.
    Engine renderingStagingPlayback_;
    Engine retiringPlayback_;
    // Retired playbacks whose shutdown waits for the next turn.
    std::vector<Engine> deferredShutdowns_;
    std::optional<std::filesystem::path> requestedURL_;
    // The requested file once its first picture was prepared.
    std::optional<std::filesystem::path> readyVideoURL_;
    std::optional<MediaReplacementBehavior> behavior_;
    std::optional<DragCandidate> dragCandidate_;
    std::optional<CancelledPlaybackToggleSnapshot> outgoingPlaybackSnapshot_;
    // How the window was sized for the media on show before the first of
    // the opens in flight reset it: a failed open puts it back, so that the
    // next state of that media does not size its window again.
    struct SizingBeforeOpen {
        bool hasSizedCurrentFile = false;
        std::optional<QSizeF> currentVideoSize;
        std::optional<double> replacementVideoHeight;
    };
    std::optional<SizingBeforeOpen> sizingBeforeOpen_;
    bool revealsWindowAfterCommit_ = false;
    bool isTransitioning_ = false;
    bool preservesControlsDuringTransition_ = false;
    // Watched weakly by every closure this coordinator hands out.
    std::shared_ptr<MediaReplacementCoordinator*> alive_;
};

} // namespace orvan
