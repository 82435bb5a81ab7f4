/*
 * Turns the worker's seek variants into requests of one shape and runs each on the decoder queue,
 * ending in decoder evidence or a failure. A request goes through submitSeek to schedule, whose
 * queued body calls seek: that opens a private client, writes the pause state where asked, begins
 * a ticket, sends the command and waits for the restart. seekResult then reads the settled state
 * back through the same client. Whether the operation is still current is checked after the wait
 * and again after those reads, so a superseded request fails instead of reporting a position.
 */
#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Playback/Engine/Client/PrivateClients/MPVPrivateClient.hpp"
#include "Playback/Engine/Commands/Playback/MPVPlaybackCommandWorker.hpp"
#include "Playback/Engine/Commands/Seeking/MPVDemuxerSeekReach.hpp"
#include "Playback/Engine/Commands/Seeking/MPVSeekCommandArguments.hpp"

#include <cmath>

namespace orvan {

namespace {

MPVPlaybackCommanding::SeekCompletion reportingCompleted(MPVPlaybackCommanding::BooleanCompletion completion)
{
    // Judged on the main thread, so evidence that went stale on its way
    // there counts as a failure.
    return [completion = std::move(completion)](MPVSeekResult result) {
        // The wrapper is never empty, so schedule's test for a missing completion always passes
        // and the caller's own must be tested here.
        if (completion)
            completion(result.completed());
    };
}

} // namespace

void MPVPlaybackCommandWorker::seekExact(std::uint64_t generation, double target, BooleanCompletion completion)
{
    submitSeek(generation, { .target = target, .accurate = true, .pauseEngine = true },
        reportingCompleted(std::move(completion)));
}

// An inexact request sends a single seek command and skips the retries with a wider demuxer reach.
void MPVPlaybackCommandWorker::seekPreview(std::uint64_t generation, double target, BooleanCompletion completion)
{
    submitSeek(generation, { .target = target, .accurate = false, .pauseEngine = true },
        reportingCompleted(std::move(completion)));
}

// With pauseEngine false the engine's pause state is left as it is, neither paused nor resumed.
void MPVPlaybackCommandWorker::seekPosition(std::uint64_t generation, double target, bool accurate, bool pauseEngine,
    BooleanCompletion completion)
{
    submitSeek(generation, { .target = target, .accurate = accurate, .pauseEngine = pauseEngine },
        reportingCompleted(std::move(completion)));
}

void MPVPlaybackCommandWorker::seekWithEvidence(std::uint64_t generation, double target, bool accurate,
    bool pauseEngine, SeekCompletion completion)
{
    submitSeek(generation, { .target = target, .accurate = accurate, .pauseEngine = pauseEngine }, std::move(completion));
}

// Takes the exact, paused path, but where the command translates to something other than a plain
// seek, its first landing is final.
void MPVPlaybackCommandWorker::seekRetirablePreview(std::uint64_t generation, double target, SeekCompletion completion)
{
    submitSeek(generation, { .target = target, .accurate = true, .pauseEngine = true, .retirablePreview = true },
        std::move(completion));
}

// Even when accurate, this sends one command without landing retries, because those need a paused
// engine.
void MPVPlaybackCommandWorker::seekRunningPreview(std::uint64_t generation, double target, bool accurate,
    SeekCompletion completion)
{
    submitSeek(generation, { .target = target, .accurate = accurate, .pauseEngine = false, .resumesEngine = true },
        std::move(completion));
}

// The completion gets the failed result when the worker is gone or the operation is not admitted
// by the time the queue reaches it.
void MPVPlaybackCommandWorker::submitSeek(std::uint64_t generation, SeekRequest request, SeekCompletion completion)
{
    schedule<MPVSeekResult>(generation, MPVSeekResult::failed(), std::move(completion),
        [request](MPVPlaybackCommandWorker& self, const Operation& operation) { return self.seek(operation, request); });
}

MPVSeekResult MPVPlaybackCommandWorker::seek(const Operation& operation, const SeekRequest& request)
{
    // The engine reads "nan" and "inf" as times of its own making.
    if (!std::isfinite(request.target))
        return MPVSeekResult::failed();
    MPVPrivateClient client(api_, execution_, mpv_, seekClientName);
    if (!client)
        return MPVSeekResult::failed();
    if (request.pauseEngine || request.resumesEngine) {
        const bool written = performCurrentEngineMutation(operation,
            [&] { set("pause", request.pauseEngine ? "yes" : "no", client.get()); });
        if (!written)
            return MPVSeekResult::failed();
    }
    // Begun before the command, unlike a step's ticket, because the wait takes it and the evidence
    // is bound to it.
    const auto ticket = execution_->begin(owner());
    // Only a paused landing stays where it landed long enough to be judged.
    const auto boundary = request.accurate && request.pauseEngine
        ? seekExactlyAndWaitForRestart(request.target, client, operation, ticket, request.retirablePreview, true)
        : commandAndWaitForRestart("seek",
            MPVSeekCommandArguments::absolute(request.target, request.accurate),
            client, operation, ticket, request.retirablePreview);
    if (!boundary || !ticket.isCurrent() || !isCurrent(operation))
        return MPVSeekResult::failed();
    // A running seek moves on from the picture it showed.
    if (!request.pauseEngine)
        forgetShownPicture();

    const auto scrubGoal = boundary->confirmedScrubGoal();
    // A goal the boundary confirmed replaces the requested time, so the evidence is measured
    // against where the seek really went.
    const double target = scrubGoal.value_or(MPVSeekCommandArguments::absoluteTarget(request.target));
    const bool aimed = request.accurate && request.pauseEngine
        && MPVSeekCommandArguments::native("seek", MPVSeekCommandArguments::absolute(target, true),
               request.retirablePreview, seekSupport())
                .front()
            == "seek";
    auto result = seekResult(client.get(), ticket, operation, target, request.accurate, request.pauseEngine, aimed);
    if (scrubGoal && result.evidence())
        return MPVSeekResult::confirmedScrubGoal(*result.evidence());
    return result;
}

MPVSeekResult MPVPlaybackCommandWorker::seekResult(mpv_handle* client, const MPVDecoderTicket& ticket,
    const Operation& operation, double target, bool accurate, bool pauseEngine, bool aimed)
{
    // An unreadable or false pause state fails only a request that asked for a pause; a running
    // one goes on without it.
    const auto paused = properties().read<bool>(client, "pause");
    if (!paused && pauseEngine)
        return MPVSeekResult::failed();
    if (paused && pauseEngine && !*paused)
        return MPVSeekResult::failed();
    auto position = properties().read<double>(client, "time-pos");
    // Without a readable width there is no picture and the interval is 0; otherwise a rate of 25
    // gives 0.04 seconds.
    const double interval = properties().read<double>(client, "width") ? frameInterval(client) : 0;
    // After a seek aimed at the picture that holds the target, the engine's
    // clock may stand at the aim, where the sound resumes, rather than at
    // the picture: a position between the earliest picture the aim could
    // show and the target is that picture's, and the target lies in it.
    if (aimed && position) {
        const double aim = MPVSeekCommandArguments::pictureHoldingTarget(target, interval);
        // A position outside this window stays as read, so a landing after the target still shows
        // in the evidence.
        if (*position >= aim - MPVSeekCommandArguments::exactSeekLead - MPVDemuxerSeekReach::tolerance
            && *position <= target + MPVDemuxerSeekReach::tolerance)
            position = target;
    }
    if (!execution_->isCurrent(ticket) || !isCurrent(operation))
        return MPVSeekResult::failed();

    const bool pausedCapture = pauseEngine && paused.value_or(false);
    const std::uint64_t requestID = settlement_.transitionRequestID();
    // An unreadable position is carried as empty rather than failing the seek. For an inexact seek
    // the target of -1 leaves only the position to decide the last picture: with that picture at
    // 10, a seek to 12 that settles at 8 reports none, while an exact one reports 10.
    MPVDecoderFrameEvidence evidence {
        .ticket = ticket,
        .commandID = requestID,
        .command = MPVDecoderFrameEvidence::Seek { .target = target, .accurate = accurate },
        .paused = pausedCapture,
        .settledEnginePosition = position,
        .frameInterval = interval,
        .lastPictureTime = accurate ? pictureEndBefore(position, target) : pictureEndBefore(position, -1),
    };
    PlaybackTrace::shared().record(PlaybackTraceCategory::command, "frame.seekEvidenceEstablished", [&] {
        return PlaybackTraceEvent {
            .operationID = operation.generation,
            .requestID = requestID,
            .generationID = operation.generation,
            .position = position,
            .requestedPosition = target,
            .payload = {
                { "decoderCore", ticket.coreIdentity().toString() },
                { "decoderBoundary", ticket.revision() },
                { "pausedCapture", pausedCapture },
                { "accurate", accurate },
                { "positionEvidenceKind", "settled-engine-sample" },
            },
        };
    });
    return MPVSeekResult::settled(std::move(evidence));
}

} // namespace orvan
