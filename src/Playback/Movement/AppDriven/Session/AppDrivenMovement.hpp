#pragma once

#include "Platform/Threads/Scheduler.hpp"
#include "Playback/MainView/MainViewPresentation.hpp"
#include "Playback/MainView/Provenance/CausalFrameCapture.hpp"
#include "Playback/Model/Identities/PlaybackGeneration.hpp"
#include "Playback/Model/Identities/TransportOperationToken.hpp"
#include "Playback/Model/Positioning/KeyboardNavigationDirection.hpp"
#include "Playback/Movement/AppDriven/AppDrivenMovementClock.hpp"
#include "Playback/Movement/AppDriven/AppDrivenMovementFrameProviding.hpp"
#include "Playback/Movement/AppDriven/AppDrivenMovementFrameRequestQueue.hpp"
#include "Playback/Movement/AppDriven/AppDrivenMovementProperties.hpp"
#include "Playback/Movement/FrameAdmission/FramePresentationSession.hpp"
#include "Playback/Stepping/StepAudio/Previewing/ContinuousAudioPreviewing.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvan {

class MPVCommandWorker;
class PlaybackTransportSession;

// Movement that the engine cannot play by itself: every negative rate and
// every forward rate above the engine's direct limit. The playhead follows
// the movement's own logical clock; the engine is asked for a frame near
// the clock one request at a time, and each frame it publishes is shown,
// kept for later or dropped against the clock. Media without video simply
// plays its sound at the rate on the engine, backward for negative rates.
//
// A session begins preparing (the transport startup readies the engine),
// becomes ready, changes rate and ends; at most one exists. Frames, sound
// and engine properties are touched only while the session owns the video
// effects: it is ready and, with video, the main view's picture is held for
// it. Main thread only; the provider's completions, the timers and the
// sound's ownership reports come back as main-thread tasks that find the
// movement gone or moved on and then do nothing.
class AppDrivenMovement final : public std::enable_shared_from_this<AppDrivenMovement> {
    struct Key {
        explicit Key() = default;
    };

public:
    // Where the movement's engine property writes go.
    struct EngineProperties {
        // A whole set, in order; a newer set drops what is left of an older one.
        std::function<void(AppDrivenMovementProperties::PropertySet)> setProperties;
        std::function<void(std::string name, std::string value)> setProperty;
        // Abandons the sets not yet written.
        std::function<void()> cancelPropertyWrites;

        static EngineProperties commandWorker(std::shared_ptr<MPVCommandWorker> worker);
    };

    struct Dependencies {
        std::weak_ptr<MainViewPresentation> renderView {};
        EngineProperties engine {};
        std::shared_ptr<AppDrivenMovementFrameProviding> frameProvider {};
        std::shared_ptr<ContinuousAudioPreviewing> audioPreview {};
        // Absent once the owner is gone.
        std::function<std::optional<std::uint64_t>()> takeRequestID {};
        std::function<std::optional<PreviewGeneration>()> takePreviewGeneration {};
        // Whether the continuous sound now owns the playback's sound.
        std::function<void(bool)> onAudioOwnershipChanged {};
        // The owner's decision whether the scrub cache's decoder may serve
        // the movement, and its frame interval; never when absent.
        std::function<std::optional<double>(double rate, bool allowsAudio)> decodedPreviewFrameInterval {};
        int activeProcessorCount = AppDrivenMovementProperties::activeProcessorCount();
        Scheduler* scheduler = &MainThreadScheduler::shared();
    };

    enum class Phase {
        inactive,
        preparing,
        waitingToRetry,
        ready,
    };

    static std::shared_ptr<AppDrivenMovement> create(Dependencies dependencies);
    AppDrivenMovement(Key, Dependencies dependencies);
    AppDrivenMovement(const AppDrivenMovement&) = delete;
    AppDrivenMovement& operator=(const AppDrivenMovement&) = delete;

    // The session and its lifecycle.
    void begin(const TransportOperationToken& token, double anchor, double rate, bool allowsAudio, bool hasVideo,
        double duration);
    void becomeReady(const TransportOperationToken& token, double rate);
    // Preparing the engine failed: try the handoff again a little later.
    void retryPreparation(const TransportOperationToken& token, std::weak_ptr<PlaybackTransportSession> transport);
    void updateRate(double rate);
    void cancel();
    void cancelSession(const TransportOperationToken& token);
    // For a new media load: the owner deals with the sound and the hold.
    void reset();

    Phase phase() const { return phase_; }
    std::optional<TransportOperationToken> sessionToken() const;
    std::optional<TransportOperationToken> preparationToken() const;
    bool isReady() const { return phase_ == Phase::ready; }
    bool isActive() const { return phase_ != Phase::inactive; }
    std::optional<KeyboardNavigationDirection> direction() const;
    std::optional<double> currentLogicalPosition() const;
    // Asked only while a session exists; otherwise the broken invariant is
    // traced and the last position the clock gave is returned.
    double requiredLogicalPosition();
    bool hasReachedEndpoint() const;
    std::optional<AppDrivenMovementClock> clock() const;
    const FramePresentationSession* presentation() const;

    // Frame production.
    // The periodic step, on every state refresh.
    void update();
    // The logical position was moved from outside.
    void logicalPositionChanged(double position);
    // Drops the request in flight and everything it started.
    void cancelPreviews();
    void refreshDecodedPreview();
    void restartContinuousAudioAfterTrackChange();

    // Frame admission, as the main view reports its frames.
    void observeFrame(std::uint64_t serial, std::optional<double> position,
        const std::optional<TransportOperationToken>& movementToken);
    void appDrivenMovementFramePublished(std::uint64_t serial, const AppDrivenMovementPublicationProvenance& provenance,
        std::optional<double> position, const MPVDecoderFrameEvidence& evidence);
    void frameDrawn(std::uint64_t serial);
    void captureRejected(const CausalFrameCapture& capture);

private:
    struct Session {
        TransportOperationToken token;
        AppDrivenMovementClock clock;
        bool allowsAudio = false;
        bool hasVideo = false;
        std::optional<FramePresentationSession> presentation {};

        FramePresentationHoldOwner owner() const { return FramePresentationHoldOwner::logicalClock(token); }
    };

    double now() const { return scheduler_.now(); }
    // The logical clock runs only once the engine is ready: while it is
    // being prepared, the clock stands where the movement starts.
    double clockNow() const;
    double clockPosition() const;
    void reanchorClock(double position, double rate);
    std::shared_ptr<MainViewPresentation> view() const { return renderView_.lock(); }
    bool holdsPresentation(const Session& session) const;
    bool ownsVideoEffects() const;
    std::optional<double> decodedFrameInterval() const;
    double maximumLag() const;
    void schedulePreparationRetry(std::shared_ptr<Session> session, std::weak_ptr<PlaybackTransportSession> transport);
    void applyPresentationStrategy();
    void rebasePresentation(double rate);
    void clearAudioFilter();

    void sendNextSeek();
    bool showsClockFrame(double target, double frameInterval) const;
    void wakeForNextDecodedFrame(double frameInterval);
    void requestCompleted(std::uint64_t requestID, const MPVSeekResult& result);
    bool finishOnScrubCache(std::uint64_t requestID, const AppDrivenMovementFrameRequest& request);
    void failCommand(std::uint64_t requestID);
    void finishPreviewSlice(std::uint64_t requestID);
    void schedulePreviewDeadline(std::uint64_t requestID, double after);
    void resumeAfterFailure();
    CachedScrubPreviewResult drawDecodedPreview(double position, const TransportOperationToken& token,
        double frameInterval, bool duringDecode);
    void clearDecodedPreview(const FramePresentationHoldOwner& owner);
    void releaseSlot();

    PresentationFrame candidate(std::uint64_t serial, double position) const;
    void reconcilePresentation(double logicalPosition);
    void discardRetained(const FramePresentationHoldOwner& owner);

    std::weak_ptr<MainViewPresentation> renderView_;
    EngineProperties engine_;
    std::shared_ptr<AppDrivenMovementFrameProviding> frameProvider_;
    std::shared_ptr<ContinuousAudioPreviewing> audioPreview_;
    std::function<std::optional<std::uint64_t>()> takeRequestID_;
    std::function<std::optional<PreviewGeneration>()> takePreviewGeneration_;
    std::function<void(bool)> onAudioOwnershipChanged_;
    std::function<std::optional<double>(double, bool)> decodedPreviewFrameInterval_;
    int activeProcessorCount_;
    Scheduler& scheduler_;

    Phase phase_ = Phase::inactive;
    std::shared_ptr<Session> session_;
    AppDrivenMovementFrameRequestQueue previewUpdates_;
    std::optional<double> previousTarget_;
    // The one pending timer: the deadline of the request in flight, the
    // slice of a forward request, the pause after a failure, or the retry
    // of a failed preparation. While it runs no request is made.
    Timer previewTimer_;
    // While the cache covers the clock but shows the frame on screen, the
    // next look comes when the clock reaches another frame, not at the next
    // periodic update.
    Timer decodedPreviewWake_;
    std::optional<double> lastLogicalPosition_;
};

} // namespace orvan
