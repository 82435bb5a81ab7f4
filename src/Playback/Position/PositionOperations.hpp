#pragma once

#include "Playback/Engine/MPVPlaybackCommanding.hpp"
#include "Playback/Model/PlaybackGenerationCounter.hpp"
#include "Playback/Position/PositionOperationHost.hpp"
#include "Playback/Position/PositionSeekOperation.hpp"
#include "Rendering/CausalFrameCapture.hpp"
#include "Rendering/MainViewPresentation.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace orvan {

// Runs every change of playback position that is not ordinary movement, one
// at a time: seeks, and the pause corrections the stable pause asks for. A
// new operation supersedes the old one; its command results, publications
// and draws are matched by token and dropped once stale. A seek completes
// only when proven: its command settled with current decoder evidence, the
// frame it caused was published under its token and drawn (video), and,
// when it ends paused, the paused engine stands still.
//
// Main thread only. The host and the view are held weakly; without the
// host nothing happens.
class PositionOperations final {
public:
    using TakeRequestID = std::function<std::optional<std::uint64_t>()>;

    PositionOperations(std::weak_ptr<PositionOperationHost> host, std::weak_ptr<MainViewPresentation> renderView,
        std::shared_ptr<MPVPlaybackCommanding> commands, TakeRequestID takeRequestID, std::function<double()> clock);
    ~PositionOperations();
    PositionOperations(const PositionOperations&) = delete;
    PositionOperations& operator=(const PositionOperations&) = delete;

    // Queries.
    bool hasActiveOperation() const { return activeSeek_.has_value(); }
    bool hasActiveSeek() const { return activeSeek_.has_value(); }
    // A seek that is not a pause correction.
    bool hasUserPositionOperation() const;
    const std::optional<PositionSeekOperation>& activeSeek() const { return activeSeek_; }
    std::optional<PositionSeekSession> activeSeekSession() const;
    std::optional<PositionOperationIdentity> identity() const;
    // The target of a plain seek; none for a pause correction.
    std::optional<double> logicalPosition() const;
    bool operationMatchesSeek(const PositionOperationToken& token) const;
    // A pause correction always ends paused; a plain seek while the user
    // sees a pause.
    bool seekRequiresPausedSettlement(const PositionSeekSession& session) const;

    // Seeks and pause corrections.
    void seek(double target, bool accurate);
    // Pursued only while the stable pause still waits for it; prepared
    // evidence of the engine's own exact seek to the target completes it
    // without another command.
    void correctPause(const PauseOperationIdentity& identity, double target,
        const std::optional<MPVDecoderFrameEvidence>& preparedEvidence);
    void cancelPauseCorrection(const PauseOperationIdentity& identity);
    void cancelActiveSeek();
    void sendPositionSeekIfPossible();
    void positionSeekFramePublished(std::uint64_t serial, const PositionPublicationProvenance& provenance,
        const MPVDecoderFrameEvidence& evidence);
    void attemptSeekSettlement();

    // Entry points shared by every kind of operation.
    // Abandons every command in flight, also with nothing running.
    void reset();
    void captureRejected(const CausalFrameCapture& capture);
    void userFacingStateDidChange();
    // Never notifies the host of a state change.
    void observeEnginePosition(std::optional<double> position, bool isPaused);
    void framePublished(std::uint64_t serial, const PositionPublicationProvenance& provenance,
        const MPVDecoderFrameEvidence& evidence);
    void frameDrawn(std::uint64_t serial);
    void supersedeForTransport(std::string_view operation);
    void supersedeForNewPositionOperation();
    void sendPendingWorkIfPossible();
    void attemptSettlement();
    void publishCurrentPosition();
    // Starts the running operation again, as an exact seek to its target.
    void retryCurrentOperation();

private:
    // Lets command completions find out whether the operations still exist.
    struct Lifetime {
        PositionOperations* owner;
    };

    void setActiveSeek(std::optional<PositionSeekOperation> seek);
    // Every new generation abandons the command worker's older commands.
    PositionOperationGeneration takeGeneration();
    PositionOperationToken takeToken(const MediaSessionID& mediaSessionID);
    bool videoIsLoaded(const PositionOperationHost& host) const;
    bool isCurrentCorrection(const PositionSeekSession& session, const PositionOperationHost& host) const;
    bool isActive(const PositionSeekSession& session) const;
    void holdPresentation(const PositionOperationToken& token);
    void beginSeek(PositionSeekSession session);
    void send(PositionSeekSession session, bool pauseEngine);
    void seekCommandFinished(const PositionSeekSession& session, const MPVSeekResult& result);
    void settleSeekCommand(const PositionSeekSession& session, const std::optional<MPVDecoderFrameEvidence>& evidence,
        PositionOperationHost& host);
    void completeSeekSettlement(const PositionSeekSession& session, double settledPosition,
        std::optional<std::uint64_t> publicationSerial);
    void finishSeek(const PositionSeekSession& session, bool releasePresentation);

    std::weak_ptr<PositionOperationHost> host_;
    std::weak_ptr<MainViewPresentation> renderView_;
    std::shared_ptr<MPVPlaybackCommanding> commands_;
    TakeRequestID takeRequestID_;
    std::function<double()> clock_;
    bool suppressStateChangeNotification_ = false;
    PlaybackGenerationCounter<PositionOperationGeneration> generations_ {};
    std::optional<PositionSeekOperation> activeSeek_ {};
    std::shared_ptr<Lifetime> lifetime_;
};

} // namespace orvan
