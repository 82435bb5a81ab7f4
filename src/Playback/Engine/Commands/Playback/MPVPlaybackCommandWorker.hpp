#pragma once

#include "Platform/Threads/Clock.hpp"
#include "Platform/Threads/Queues/MainThread.hpp"
#include "Platform/Uuid.hpp"
#include "Playback/Engine/Client/MPVPropertyReader.hpp"
#include "Playback/Engine/Client/PrivateClients/MPVPrivateClientCommandSettlement.hpp"
#include "Playback/Engine/Commands/Playback/MPVPlaybackCommanding.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/Engine/Loading/VideoStreamEnd.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvan {

class MPVDecoderExecutionDomain;
class MPVPauseWatch;
class MPVPrivateClient;

// Runs proven seeks, native frame steps and engine preparation on the decoder
// queue of its domain, mostly on a private engine client per request, and
// completes each request exactly once on the main thread with decoder
// evidence, a step receipt or a Boolean. One caller at a time: every request
// supersedes the previous one.
class MPVPlaybackCommandWorker final : public MPVPlaybackCommanding,
                                       public std::enable_shared_from_this<MPVPlaybackCommandWorker> {
public:
    // One request: its caller's generation and an identity of its own, so
    // two requests of the same generation stay apart.
    struct Operation {
        Uuid identity;
        std::uint64_t generation = 0;
        bool operator==(const Operation&) const = default;
    };

    struct Options {
        // The engine; the real one when absent.
        MPVClientAPI* api = nullptr;
        // Measures the waits; the system's when absent. Must outlive the worker.
        const Clock* clock = nullptr;
        // Whether the engine framework's revocable seeks may be used, as the
        // composer decided for the process; never unless it says so.
        bool supportsRevocableSeeks = false;
    };

    // Without a domain the worker makes its own.
    static std::shared_ptr<MPVPlaybackCommandWorker> create(std::shared_ptr<MPVDecoderExecutionDomain> execution = nullptr);
    static std::shared_ptr<MPVPlaybackCommandWorker> create(std::shared_ptr<MPVDecoderExecutionDomain> execution,
        Options options);

    const std::shared_ptr<MPVDecoderExecutionDomain>& execution() const { return execution_; }

    // Both hop synchronously onto the decoder queue; never call them there.
    void attach(mpv_handle* handle, MPVEngineDialect dialect = {}) override;
    void detachAndWait() override;

    void invalidate(std::uint64_t generation) override;
    void cancel(std::uint64_t generation);
    std::optional<Operation> operation(std::uint64_t generation) const;

    void step(std::uint64_t generation, double origin, KeyboardNavigationDirection direction, double ordinarySpeed,
        StepCompletion completion) override;
    void prepareEngineStartup(std::uint64_t generation, double anchor, double ordinarySpeed,
        SeekCompletion completion) override;
    void restoreOrdinaryPlayback(std::uint64_t generation, double anchor, double ordinarySpeed,
        SeekCompletion completion);
    void resumePreparedPlayback(std::uint64_t generation) override;
    void prepareAppDrivenMovement(std::uint64_t generation, double anchor, BooleanCompletion completion) override;

    void seekExact(std::uint64_t generation, double target, BooleanCompletion completion) override;
    void seekPreview(std::uint64_t generation, double target, BooleanCompletion completion) override;
    void seekPosition(std::uint64_t generation, double target, bool accurate, bool pauseEngine,
        BooleanCompletion completion) override;
    void seekWithEvidence(std::uint64_t generation, double target, bool accurate, bool pauseEngine,
        SeekCompletion completion) override;
    void seekRetirablePreview(std::uint64_t generation, double target, SeekCompletion completion) override;
    // Resumes the engine instead of pausing it.
    void seekRunningPreview(std::uint64_t generation, double target, bool accurate, SeekCompletion completion);

    // Client names of the private clients, as asked for (the engine reports
    // them with '_' for '-').
    static constexpr const char* seekClientName = "orvan-seek-capture";
    static constexpr const char* restorationClientName = "orvan-frame-restoration";
    static constexpr const char* movementClientName = "orvan-application-movement";
    static constexpr const char* backwardStepClientName = "orvan-backward-step";
    static constexpr const char* forwardStepClientName = "orvan-forward-step";

    // How long a silenced step may take to stop before its gain returns.
    static constexpr double silencedStepLimit = 2.0;

    struct Construction;
    MPVPlaybackCommandWorker(const Construction&, std::shared_ptr<MPVDecoderExecutionDomain> execution, Options options);
    ~MPVPlaybackCommandWorker() override;

private:
    // What a request body hands back: its result, and work that must still
    // hold the decoder queue once the completion is on its way.
    template <class Result>
    struct Outcome {
        Outcome(Result result, std::function<void()> followUp = {})
            : result(std::move(result))
            , followUp(std::move(followUp))
        {
        }
        Result result;
        std::function<void()> followUp;
    };

    struct SeekRequest {
        double target = 0;
        bool accurate = true;
        bool pauseEngine = true;
        bool retirablePreview = false;
        bool resumesEngine = false;
    };

    // Makes a new current operation and withdraws this worker's own command
    // boundary. Any thread.
    Operation beginOperation(std::uint64_t generation);
    bool isCurrent(const Operation& operation) const;
    std::shared_ptr<const void> owner() { return shared_from_this(); }
    MPVPrivateClientCommandSettlement::Operation settlementOperation(const Operation& operation);

    // Schedules a request body on the decoder queue behind the admission
    // checks; the completion gets the body's result or the failure value, and
    // the body's follow-up runs right after it is posted.
    template <class Result>
    void schedule(std::uint64_t generation, Result failure, std::function<void(Result)> completion,
        std::function<Outcome<Result>(MPVPlaybackCommandWorker&, const Operation&)> body);

    // Decoder queue only.
    bool admits(const Operation& operation);
    bool performCurrentEngineMutation(const Operation& operation, const std::function<void()>& body);
    void set(const std::string& name, const std::string& value, mpv_handle* client);
    int command(const std::string& name, const std::vector<std::string>& arguments, mpv_handle* client);
    MPVPropertyReader properties() const;
    MPVSeekCommandSupport seekSupport() const;
    std::shared_ptr<MPVNativeCommandBoundary> commandAndWaitForRestart(const std::string& name,
        std::vector<std::string> arguments, MPVPrivateClient& client, const Operation& operation,
        std::optional<MPVDecoderTicket> ticket, bool retirablePreview);
    // An exact seek that starts the demuxer earlier, and again earlier,
    // while it lands later than its target's picture (see
    // MPVDemuxerSeekReach). With `pictureHoldingTarget` it shows the picture
    // whose interval holds the target, as playback would at that time;
    // otherwise the first picture at or after the target (a picture's own
    // time, as steps seek to).
    std::shared_ptr<MPVNativeCommandBoundary> seekExactlyAndWaitForRestart(double target, MPVPrivateClient& client,
        const Operation& operation, std::optional<MPVDecoderTicket> ticket, bool retirablePreview,
        bool pictureHoldingTarget = false);
    // A native backward step that, where it did not go back, starts the
    // demuxer earlier and steps again from the origin.
    std::shared_ptr<MPVNativeCommandBoundary> stepBackAndWaitForRestart(MPVPrivateClient& client,
        const Operation& operation);
    double frameInterval(mpv_handle* client) const;
    // The time of the picture an exact seek to `target`, aimed at `aim`,
    // shows, for the steps from it.
    double pictureShownByExactSeek(double aim, double target);
    // The last picture's time when `position` lies after it or an exact
    // seek's `target` at or after it (the engine's clock may then stand
    // anywhere); none otherwise.
    std::optional<double> pictureEndBefore(std::optional<double> position, double target);
    // Makes the direction of playback forward again where it is not.
    bool restoreForwardDirection(MPVPrivateClient& client, const Operation& operation);

    Outcome<std::optional<MPVNativeStepReceipt>> stepForward(const Operation& operation, double origin);
    std::optional<MPVNativeStepReceipt> stepBackward(const Operation& operation, double origin);
    // The current file's picture end, read once per file.
    std::optional<VideoStreamEnd> videoStreamEnd();
    // Where a step onto or from the last picture goes by an exact seek: none
    // for a native step, an empty target for a forward step from the last
    // picture, which has nowhere to go.
    std::optional<std::optional<double>> stepTargetAtPictureEnd(KeyboardNavigationDirection direction);
    // The time of the picture shown: the engine's clock, or the time known
    // where that is later.
    std::optional<double> shownPicture() const;
    // Kept with the decoder domain for every worker of the engine: the
    // time of the picture an exact seek showed; forgotten by any
    // other command that moves the picture.
    void rememberShownPicture(double time);
    void forgetShownPicture();
    std::optional<MPVNativeStepReceipt> stepBySeeking(
        const Operation& operation, double origin, KeyboardNavigationDirection direction, double target);
    // The write that gives a silenced step's gain back; none where the step
    // silences itself or the gain cannot be read.
    std::optional<MPVEngineDialect::PropertyWrite> stepGainRestoration();
    void finishSilencedStep(const MPVEngineDialect::PropertyWrite& restoration);
    // Binds the queue-confined state to a handle, or to none.
    void bind(mpv_handle* handle, MPVEngineDialect dialect);
    MPVSeekResult restore(const Operation& operation, double anchor, double ordinarySpeed);
    bool prepareMovement(const Operation& operation, double anchor);
    void submitSeek(std::uint64_t generation, SeekRequest request, SeekCompletion completion);
    MPVSeekResult seek(const Operation& operation, const SeekRequest& request);
    // `aimed`: a stock exact seek aimed at the picture that holds the target.
    MPVSeekResult seekResult(mpv_handle* client, const MPVDecoderTicket& ticket, const Operation& operation,
        double target, bool accurate, bool pauseEngine, bool aimed);

    const std::shared_ptr<MPVDecoderExecutionDomain> execution_;
    MPVClientAPI& api_;
    const Clock& clock_;
    const bool revocableSeeksDecided_;

    mutable std::mutex generationLock_;
    std::optional<Operation> currentOperation_;

    // Confined to the decoder queue.
    mpv_handle* mpv_ = nullptr;
    MPVEngineDialect dialect_;
    // The gain a silenced step gives back, read once per attachment: nothing
    // else writes it, and every step gives it back before the queue moves on.
    std::optional<std::string> stepGain_;
    // Kept from one silenced step to the next while attached.
    std::unique_ptr<MPVPauseWatch> pauseWatch_;
    // The picture end of the file at this path.
    std::optional<std::pair<std::string, std::optional<VideoStreamEnd>>> videoStreamEnd_;
    MPVPrivateClientCommandSettlement settlement_;
};

template <class Result>
void MPVPlaybackCommandWorker::schedule(std::uint64_t generation, Result failure,
    std::function<void(Result)> completion,
    std::function<Outcome<Result>(MPVPlaybackCommandWorker&, const Operation&)> body)
{
    const Operation operation = beginOperation(generation);
    execution_->queue().async([weak = weak_from_this(), operation, failure = std::move(failure),
                                  completion = std::move(completion), body = std::move(body)]() mutable {
        Outcome<Result> outcome(std::move(failure));
        auto self = weak.lock();
        if (self && self->admits(operation))
            outcome = body(*self, operation);
        if (completion) {
            MainThread::post([completion = std::move(completion), result = std::move(outcome.result)]() mutable {
                completion(std::move(result));
            });
        }
        if (outcome.followUp)
            outcome.followUp();
    });
}

} // namespace orvan
