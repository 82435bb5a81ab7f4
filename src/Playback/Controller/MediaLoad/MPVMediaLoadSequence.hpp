#pragma once

#include "Platform/Threads/Scheduler.hpp"
#include "Platform/Uuid.hpp"
#include "Playback/Engine/Client/Events/MPVEventBridge.hpp"
#include "Playback/Engine/Loading/MPVMediaLoadCoordinator.hpp"
#include "Playback/Engine/Readings/MPVPlaybackObservation.hpp"
#include "Playback/MainView/Provenance/FramePublicationOrigin.hpp"
#include "Playback/Model/Tracks/MediaKind.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvan {

class PlaybackComponents;
class PlaybackTeardown;
class EngineDrivenMovement;
class MainViewPresentation;
class MediaLoadHost;
class MPVAudioPreviewManager;
class MPVDecoderExecutionDomain;
class MPVEngineSession;
class MPVPlaybackCommandWorker;
class MPVRenderView;
class MPVSeekResult;
class PlaybackCore;
class StablePauseTransition;

// A playback's media from the request to the first settled picture: the
// engine's "loadfile" on a clean media session, the engine's events that
// tell how the load goes, the readings that prove the picture it settled on
// (with the one positioning seek of a paused load that does not settle by
// itself), the one exit through which any load fails, and the reload that
// recovers a decoder whose events were lost.
//
// Main thread only. Its callbacks hold the host weakly, and the host owns
// the sequence.
class MPVMediaLoadSequence final {
public:
    struct Collaborators {
        // The owner, alive when the sequence is made; held weakly by the
        // callbacks.
        std::weak_ptr<MediaLoadHost> host;
        // The components made on first use; they outlive the owner.
        PlaybackComponents& components;
        // The teardowns that span the playback; they outlive the owner.
        PlaybackTeardown& teardown;
        MPVEngineSession& engine;
        // The playback's own state, which a load replaces and fills.
        PlaybackCore& core;
        Scheduler& scheduler;
        std::shared_ptr<MPVDecoderExecutionDomain> decoderExecution;
        MPVRenderView& renderView;
        std::shared_ptr<MainViewPresentation> presentation;
        std::shared_ptr<StablePauseTransition> stablePause;
        std::shared_ptr<EngineDrivenMovement> engineDrivenMovement;
        std::shared_ptr<MPVPlaybackCommandWorker> positionCommands;
        std::shared_ptr<MPVAudioPreviewManager> audioPreviews;
        // Names this playback's engine in the audio diagnostics log.
        std::string diagnosticSessionID;
    };

    // The engine's "loadfile" arguments after the command name.
    static std::vector<std::string> loadFileArguments(const std::filesystem::path& file, std::optional<double> start);

    explicit MPVMediaLoadSequence(Collaborators collaborators);
    MPVMediaLoadSequence(const MPVMediaLoadSequence&) = delete;
    MPVMediaLoadSequence& operator=(const MPVMediaLoadSequence&) = delete;

    // Where the load in progress stands.
    MPVMediaLoadCoordinator& coordinator() { return mediaLoad_; }
    const MPVMediaLoadCoordinator& coordinator() const { return mediaLoad_; }

    void load(const std::filesystem::path& url, std::optional<double> position, double preferredSpeed, bool paused,
        bool isAtEnd);
    void unload();
    void setBackgroundPreloading(bool enabled);
    void setPendingLoadPaused(bool paused);
    void completePendingLoad();
    // Where a paused load of the file stands once the engine has loaded it,
    // taken over from an engine its owner drives itself (a scripted one,
    // whose events never report the load).
    void adoptLoadedFile(const std::filesystem::path& url, double position, MediaKind kind);
    // The one exit of a failed load; without a reason the engine's text for
    // the code is the message.
    void didFailLoad(const std::filesystem::path& url, int code, std::optional<std::string> reason,
        std::optional<std::string> recoveryCause);
    // The load in progress forgotten (at shutdown), and the limit of a load
    // given up (by the reset for other media).
    void forgetLoad() { mediaLoad_ = MPVMediaLoadCoordinator(); }
    void cancelLoadLimit() { loadLimitTimer_.cancel(); }

    // Engine events, on the main thread.
    void consumeEvents(const std::vector<MPVEventSnapshot>& events);

    // A reading taken while the load is prepared.
    void mediaLoadObservationReceived(const MPVPlaybackObservation& observation, const std::string& trigger);

    // Decoder-loss recovery. Told by the decoder domain from now on.
    void installEvidenceLossHandler();
    // What completes a recovery is decided by the caller: a fresh causal
    // draw (video) or a settled position (audio only).
    void completeDecoderRecoveryIfNeeded(const std::string& reason);
    void completeDecoderRecoveryOnDraw(const std::optional<FramePublicationOrigin>& origin);
    // Only a record: the caller's own reset ends the recovery.
    void recordDecoderRecoveryCancellationIfNeeded(const std::string& reason);

private:
    // A load the engine refuses fails with the engine's text for the code.
    void sendLoadFile(const std::filesystem::path& url, std::vector<std::string> arguments,
        MPVMediaLoadCoordinator::LoadNumber number);
    // Fails a load the engine has not answered within the limit.
    void armLoadLimit(const std::filesystem::path& url);
    // A log line of the engine.
    void engineLogMessage(const std::string& prefix, const std::string& level, const std::string& text);
    void didLoadFile();
    void fileEnded(const MPVEventSnapshot::EndFile& end);
    void videoReconfigured();
    void restoreAfterRecoveryReload(const std::filesystem::path& url);
    void recoverLostDecoderEvents(const Uuid& identity);
    void finishPausedLoadPositionWithSeek();
    struct PausedLoadSeek;
    void pausedLoadSeekFinished(const PausedLoadSeek& seek, const MPVSeekResult& result);

    std::weak_ptr<MediaLoadHost> hostHold_;
    // Valid while the host lives: the host owns the sequence.
    MediaLoadHost& host_;
    PlaybackComponents& components_;
    PlaybackTeardown& teardown_;
    MPVEngineSession& engine_;
    PlaybackCore& core_;
    Scheduler& scheduler_;
    std::shared_ptr<MPVDecoderExecutionDomain> decoderExecution_;
    MPVRenderView& renderView_;
    std::shared_ptr<MainViewPresentation> mainPresentation_;
    std::shared_ptr<StablePauseTransition> stablePause_;
    std::shared_ptr<EngineDrivenMovement> engineDrivenMovement_;
    std::shared_ptr<MPVPlaybackCommandWorker> positionCommands_;
    std::shared_ptr<MPVAudioPreviewManager> audioPreviewManager_;
    std::string diagnosticSessionID_;

    MPVMediaLoadCoordinator mediaLoad_;
    Timer loadLimitTimer_;
};

} // namespace orvan
