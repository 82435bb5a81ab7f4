#pragma once

#include "Diagnostics/Trace/Semantic/Ownership/FramePresentationTraceSnapshot.hpp"
#include "Diagnostics/Trace/Semantic/Ownership/PlaybackTraceOwnershipContext.hpp"
#include "Platform/Threads/Clock.hpp"
#include "Playback/Engine/Commands/Playback/MPVPlaybackCommanding.hpp"
#include "Playback/Engine/Commands/Receipts/MPVNativeStepReceipt.hpp"
#include "Playback/MainView/FramePresentationHold.hpp"
#include "Playback/MainView/PresentationFrame.hpp"
#include "Playback/MainView/Provenance/CausalFrameCapture.hpp"
#include "Playback/MainView/Provenance/FramePublicationUpdate.hpp"
#include "Playback/MainView/Provenance/PositionPublicationProvenance.hpp"
#include "Playback/Model/Anchors/PausedEngineSettlement.hpp"
#include "Playback/Stepping/NeighbouringFrameProviding.hpp"
#include "Playback/Stepping/StepAudio/Previewing/AudioRangePreviewing.hpp"
#include "Playback/Stepping/StepAudio/Previewing/FrameStepPreviewRequest.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace orvan {

// Performs the single-frame steps frame stepping hands it, one at a time,
// with the engine's own frame step. The picture on screen stays frozen while
// the engine works, and a step completes only on proof: the engine stopped on
// a frame in the step's direction, the renderer published exactly that frame
// as a causal capture, and the main view drew that publication. It has no
// timers: a step ends on evidence, on a failure the evidence reveals, or when
// its owner cancels it.
//
// When the renderer's scrub cache already holds the neighbouring frame it is
// shown at once, and further steps are absorbed into the step in flight: the
// native steps they owe run one after another behind the cached pictures.
//
// Main thread only. Every sequence that calls out re-reads the operation
// generation before it goes on, as the callbacks may re-enter.
class MPVNeighbouringFrameProvider final : public NeighbouringFrameProviding {
public:
    struct PublicationCandidate {
        std::uint64_t serial = 0;
        std::optional<double> sampledPosition {};
        double arrivedAt = 0; // uptime seconds
        bool operator==(const PublicationCandidate&) const = default;
    };

    // Where the native side of a step stands.
    struct ObservingStoppedEngine {
        MPVNativeStepReceipt receipt;
        PausedEngineSettlement settlement;
        bool operator==(const ObservingStoppedEngine&) const = default;
    };
    struct Capturing {
        CausalFrameCapture capture;
        bool operator==(const Capturing&) const = default;
    };
    struct AwaitingCommand {
        bool operator==(const AwaitingCommand&) const = default;
    };
    using NativeProgress = std::variant<ObservingStoppedEngine, Capturing, AwaitingCommand>;

    // One native step.
    struct PendingStep {
        std::uint64_t clientRequestID = 0;
        MediaSessionID mediaSessionID;
        double origin = 0;
        // Only publications after this serial can be the step's output.
        std::uint64_t afterPublicationSerial = 0;
        KeyboardNavigationDirection direction = KeyboardNavigationDirection::forward;
        std::uint64_t operationID = 0;
        double ordinarySpeed = 1;
        double startedAt = 0; // uptime seconds
        std::optional<PublicationCandidate> latestOutput {};
        std::optional<double> directionalPosition {};
        std::optional<double> directionObservedAt {};
        NativeProgress nativeProgress = AwaitingCommand {};
        // Engine samples asked for out of turn while the stopped engine settles.
        int samplesAskedFor = 0;
        // The time of the picture the step showed, where the engine said it
        // and its clock does not (past the last picture the clock follows
        // the sound).
        std::optional<double> landedPicture {};

        // An engine position as the step reads it: once the picture it
        // landed on is known, every position the stopped engine reports
        // stands for that picture.
        std::optional<double> seen(std::optional<double> enginePosition) const
        {
            return landedPicture && enginePosition ? landedPicture : enginePosition;
        }
    };

    struct StepAwaitingDraw {
        PendingStep step;
        PublicationCandidate candidate;
    };

    MPVNeighbouringFrameProvider(std::shared_ptr<MPVPlaybackCommanding> commands,
        std::shared_ptr<AudioRangePreviewing> audioPreview, const Clock& clock = SystemClock::shared());
    ~MPVNeighbouringFrameProvider() override;
    MPVNeighbouringFrameProvider(const MPVNeighbouringFrameProvider&) = delete;
    MPVNeighbouringFrameProvider& operator=(const MPVNeighbouringFrameProvider&) = delete;

    // Installed by the engine controller; each does nothing once its target
    // is gone.
    std::function<std::optional<PresentationFrame>(const FrameStepPreviewRequest&)> onPreviewNeighbour;
    std::function<bool()> onRepinDrawnPreview;
    // A step given up by whatever supersedes it leaves the cached picture
    // drawn for it on screen: the user saw it, and the pause that follows
    // stands on it (failures still roll back to the step's origin).
    std::function<void()> onKeepDrawnPreview;
    std::function<FramePresentationHold()> onHoldPresentation;
    std::function<void(bool showLatest)> onReleasePresentation;
    std::function<bool(std::uint64_t serial)> onRevealPresentation;
    // Shows the drawn cached step preview of that serial as the step's
    // frame, ending the hold; false when it is no longer the one drawn.
    std::function<bool(std::uint64_t serial)> onRevealPreview;
    std::function<void(const PositionPublicationProvenance&, const MPVDecoderFrameEvidence&)> onCaptureFrame;
    std::function<FramePresentationTraceSnapshot()> onPresentationTraceSnapshot;
    std::function<void(double position, std::optional<std::uint64_t> serial)> onAuthoritativePositionSettled;
    // Asks for an engine sample now, not at the next periodic one: a stopped
    // engine's settlement needs two, and the step waits for them.
    std::function<void()> onSampleEngine;
    // The media time of the frame drawn with that publication serial: its
    // decoder's evidence, or the engine position read for it. A step starts
    // from the frame on screen, not from the position its anchor asked for.
    std::function<std::optional<double>(const MediaSessionID&, std::uint64_t serial)> onDrawnFramePosition;
    // A backward step found nothing before the frame at that position.
    std::function<void(const MediaSessionID&, double position)> onFirstFrameFound;

    // NeighbouringFrameProviding.
    void request(const NeighbouringFrameRequest& request) override;
    bool extendCachedSequence(KeyboardNavigationDirection direction) override;
    void cancel() override;
    bool fail(std::string_view reason) override;

    void attach(mpv_handle* handle, MPVEngineDialect dialect = {});
    void detachAndWait();

    // Evidence, as the engine controller delivers it.
    void positionObserved(std::optional<double> position, bool isPaused, bool reachedEnd);
    // Publications that are not causal captures, cached previews included.
    void framePublished(std::uint64_t serial, std::optional<double> position, FramePublicationUpdate update);
    // False: the controller discards the publication.
    bool frameCaptured(std::uint64_t serial, const PositionPublicationProvenance& provenance,
        const MPVDecoderFrameEvidence& evidence);
    void captureRejected(const CausalFrameCapture& capture);
    void mainFrameDrawn(std::uint64_t serial);

    bool hasActiveRequest() const { return stepInFlight_ || stepAwaitingDraw_; }
    int pendingStepCount() const { return static_cast<int>(catchUp_.size()) + (hasActiveRequest() ? 1 : 0); }
    std::string_view traceMode() const { return hasActiveRequest() ? "discrete" : "idle"; }
    std::string_view traceResumeSource() const { return hasActiveRequest() ? "discreteInFlight" : "ordinaryPause"; }
    // Changes whenever a step moves on: a native step begun, its receipt,
    // a new frame, its direction, its frame captured. Engine samples that
    // only repeat where the engine stands change nothing.
    std::uint64_t progress() const { return progress_; }
    std::uint64_t latestObservedPublicationSerial() const;
    PlaybackTraceOwnershipContext traceContext(std::optional<double> enginePosition,
        std::optional<double> stablePosition, const std::optional<FramePresentationHold>& presentation) const;

    // For diagnostics and tests.
    const std::optional<PendingStep>& stepInFlight() const { return stepInFlight_; }
    const std::optional<StepAwaitingDraw>& stepAwaitingDraw() const { return stepAwaitingDraw_; }
    std::uint64_t operationGeneration() const { return operationGeneration_; }
    bool discretePresentationIsHeld() const { return discretePresentationIsHeld_; }
    const std::optional<PresentationFrame>& preview() const { return preview_; }
    const std::vector<KeyboardNavigationDirection>& catchUp() const { return catchUp_; }

private:
    struct Lifetime {
        MPVNeighbouringFrameProvider* owner;
    };

    // Bookkeeping.
    void replaceOperation(const std::function<void(std::uint64_t generation)>& body);
    void issueStep(std::uint64_t generation, KeyboardNavigationDirection direction, std::uint64_t clientRequestID,
        double origin, const MediaSessionID& mediaSessionID, double ordinarySpeed, std::uint64_t publicationSerial);
    void nativeCommandFinished(std::uint64_t generation, const std::optional<MPVNativeStepReceipt>& receipt);
    void failStep(const PendingStep& step, std::string_view reason);
    void clearActiveRequest(bool releasePresentation, bool stopAudio);
    FramePresentationHold holdPresentation(std::uint64_t fallbackLatest);
    std::uint64_t pipelineLatestSerial() const;

    // Evidence.
    void positionObservedBody(std::optional<double> position, bool isPaused, bool reachedEnd);
    void framePublishedBody(std::uint64_t serial, std::optional<double> position, FramePublicationUpdate update);
    void confirmDiscreteDirection(double position, std::string_view source,
        std::optional<std::uint64_t> publicationSerial);
    void requestCaptureIfReady();
    // The engine stopped on the cached picture shown for the step: that
    // picture is the step's frame, and no capture renders it again. False
    // when it can no longer be shown as such.
    bool landOnPreview(double stopped);
    // The step in flight stopped on the frame of that serial, which is to be
    // drawn, or is drawn already when it is the cached picture shown.
    void awaitDraw(std::uint64_t serial, double position, double now, bool onPreview);
    // A new frame of the engine, or the cached picture standing for it.
    bool hasOutput(const PendingStep& step) const { return step.latestOutput || preview_; }
    // Once the engine has answered the step and published a new frame, and
    // while it settles on paused samples, the next sample is asked for at
    // once (a few times a step at most: an engine that never settles is left
    // to the periodic samples).
    void sampleSettlingEngine();
    void playInterval(double from, double to, std::uint64_t operationID);

    // Where the step starts: the frame drawn for the anchor.
    double drawnOrigin(const StablePlaybackAnchor& anchor) const;
    // A stopped engine that cannot take the step: a backward step that
    // settled where it began, a forward one held at the end without a new
    // frame. True when the step failed.
    bool failImmovableStep(bool isPaused, bool reachedEnd);

    // Cached neighbours.
    bool presentNeighbour(const FrameStepPreviewRequest& request);
    void advanceNativeSequence(const PendingStep& after, double position, std::uint64_t serial);

    std::shared_ptr<MPVPlaybackCommanding> commands_;
    std::shared_ptr<AudioRangePreviewing> audioPreview_;
    const Clock& clock_;
    std::optional<PendingStep> stepInFlight_;
    std::optional<StepAwaitingDraw> stepAwaitingDraw_;
    std::uint64_t operationGeneration_ = 0;
    bool discretePresentationIsHeld_ = false;
    std::optional<PresentationFrame> preview_;
    std::vector<KeyboardNavigationDirection> catchUp_;
    std::uint64_t progress_ = 0;
    std::shared_ptr<Lifetime> lifetime_;
};

namespace NeighbouringFrameEvidence {

// The engine sample rule of a step's native progress: a stopped engine
// settles on two paused samples within 0.001 s of each other, and a capture
// survives only paused samples at its settled position.
void observe(MPVNeighbouringFrameProvider::NativeProgress& progress, std::optional<double> position, bool isPaused);

// Where the stepping engine stopped, when that lies in the step's direction.
std::optional<double> stoppedPosition(const MPVNeighbouringFrameProvider::PendingStep& step);

} // namespace NeighbouringFrameEvidence

} // namespace orvan
