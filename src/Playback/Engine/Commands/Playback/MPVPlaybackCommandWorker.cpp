/*
 * Runs pause, seek and resume sequences for one current operation at a time and abandons a
 * sequence once its operation is replaced. The current operation is guarded by generationLock_ and
 * can change from outside the decoder queue, so queued work tests it again before each group of
 * engine changes. Restoration and movement follow the same path: open a private client, pause,
 * make the direction forward, seek exactly and wait for the restart. Both leave the engine paused,
 * and resumePreparedPlayback later lifts the pause under the same generation. A handle must be
 * attached first, since without one no operation is admitted for resuming.
 */
#include "Playback/Engine/Commands/Playback/MPVPlaybackCommandWorker.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Playback/Engine/Client/MPVPropertyReader.hpp"
#include "Playback/Engine/Client/PrivateClients/MPVPauseWatch.hpp"
#include "Playback/Engine/Client/PrivateClients/MPVPrivateClient.hpp"
#include "Playback/Engine/Commands/MPVCommandText.hpp"
#include "Shared/DecimalText.hpp"

#include <cmath>

namespace orvan {

struct MPVPlaybackCommandWorker::Construction { };

std::shared_ptr<MPVPlaybackCommandWorker> MPVPlaybackCommandWorker::create(
    std::shared_ptr<MPVDecoderExecutionDomain> execution)
{
    return create(std::move(execution), Options {});
}

std::shared_ptr<MPVPlaybackCommandWorker> MPVPlaybackCommandWorker::create(
    std::shared_ptr<MPVDecoderExecutionDomain> execution, Options options)
{
    return std::make_shared<MPVPlaybackCommandWorker>(Construction {}, std::move(execution), std::move(options));
}

namespace {

// A domain passed in is returned unchanged and the API goes unused; only a new domain is built on
// it.
std::shared_ptr<MPVDecoderExecutionDomain> domainFor(std::shared_ptr<MPVDecoderExecutionDomain> execution,
    MPVClientAPI& api)
{
    return execution ? std::move(execution) : MPVDecoderExecutionDomain::create(api);
}

} // namespace

// settlement_ is built from api_, execution_ and clock_, so the class must declare it after those
// three.
MPVPlaybackCommandWorker::MPVPlaybackCommandWorker(const Construction&,
    std::shared_ptr<MPVDecoderExecutionDomain> execution, Options options)
    : execution_(domainFor(std::move(execution), options.api ? *options.api : LibMPVClientAPI::shared()))
    , api_(options.api ? *options.api : LibMPVClientAPI::shared())
    , clock_(options.clock ? *options.clock : SystemClock::shared())
    , revocableSeeksDecided_(options.supportsRevocableSeeks)
    , settlement_(api_, execution_, clock_)
{
}

MPVPlaybackCommandWorker::~MPVPlaybackCommandWorker() = default;

void MPVPlaybackCommandWorker::attach(mpv_handle* handle, MPVEngineDialect dialect)
{
    {
        // Clearing the operation and invalidating happen under one lock, so no new operation can
        // slip in between. The lock is released before the sync below: queued work takes it in
        // isCurrent, and waiting for that work while holding it would deadlock.
        std::lock_guard guard(generationLock_);
        currentOperation_.reset();
        execution_->invalidate(owner());
    }
    execution_->queue().sync([&] { bind(handle, std::move(dialect)); });
}

// Runs on the decoder queue for both attach and detach, the latter with a null handle. State
// gathered on the previous handle is dropped so that it is not applied to the next one.
void MPVPlaybackCommandWorker::bind(mpv_handle* handle, MPVEngineDialect dialect)
{
    mpv_ = handle;
    dialect_ = std::move(dialect);
    stepGain_.reset();
    forgetShownPicture();
    // Its client would keep the engine from ever terminating.
    pauseWatch_.reset();
}

void MPVPlaybackCommandWorker::detachAndWait()
{
    {
        std::lock_guard guard(generationLock_);
        currentOperation_.reset();
        execution_->invalidate(owner());
    }
    execution_->discardPredecessorAtMediaBoundary();
    // The dialect is passed by value, so bind moves a copy back into place and the dialect
    // survives the detach. After the sync, queued work finds no handle.
    execution_->queue().sync([this] { bind(nullptr, dialect_); });
}

// Starts an operation without scheduling work for it. Earlier operations become stale, and the
// given generation is left as the current one.
void MPVPlaybackCommandWorker::invalidate(std::uint64_t generation)
{
    beginOperation(generation);
}

// Acts only on the matching generation: cancel(4) does nothing while generation 5 is current, so a
// late cancel cannot stop newer work.
void MPVPlaybackCommandWorker::cancel(std::uint64_t generation)
{
    std::lock_guard guard(generationLock_);
    if (!currentOperation_ || currentOperation_->generation != generation)
        return;
    currentOperation_.reset();
    execution_->invalidate(owner());
}

std::optional<MPVPlaybackCommandWorker::Operation> MPVPlaybackCommandWorker::operation(std::uint64_t generation) const
{
    std::lock_guard guard(generationLock_);
    if (currentOperation_ && currentOperation_->generation == generation)
        return currentOperation_;
    return std::nullopt;
}

// The random identifier keeps two operations of the same generation apart: beginning generation 7
// twice yields two different values. Invalidating inside the lock keeps boundaries in the same
// order as the operations they belong to.
MPVPlaybackCommandWorker::Operation MPVPlaybackCommandWorker::beginOperation(std::uint64_t generation)
{
    std::lock_guard guard(generationLock_);
    currentOperation_ = Operation { Uuid::random(), generation };
    execution_->invalidate(owner());
    return *currentOperation_;
}

bool MPVPlaybackCommandWorker::isCurrent(const Operation& operation) const
{
    std::lock_guard guard(generationLock_);
    // Compares an optional with a value, so the answer is false when no operation is current.
    return currentOperation_ == operation;
}

// The test holds a plain pointer to this worker, so it must not be called after the worker is
// gone. The operation itself is copied in.
MPVPrivateClientCommandSettlement::Operation MPVPlaybackCommandWorker::settlementOperation(const Operation& operation)
{
    return { owner(), [this, operation] { return isCurrent(operation); } };
}

// Reads mpv_, so it belongs on the decoder queue. The second currency check catches an operation
// that was replaced while the predecessor was being resolved.
bool MPVPlaybackCommandWorker::admits(const Operation& operation)
{
    return mpv_ && isCurrent(operation) && execution_->resolvePredecessor() && isCurrent(operation);
}

// The lock is not held while the body runs, so a body that has started finishes even if its
// operation is replaced meanwhile. True means the body ran, not that the engine accepted its
// writes.
bool MPVPlaybackCommandWorker::performCurrentEngineMutation(const Operation& operation, const std::function<void()>& body)
{
    if (!isCurrent(operation))
        return false;
    execution_->mutate(body);
    return true;
}

// The client decides which handle carries the write. The engine's result is dropped, so a refused
// property does not stop the writes after it.
void MPVPlaybackCommandWorker::set(const std::string& name, const std::string& value, mpv_handle* client)
{
    PlaybackTrace::shared().record(PlaybackTraceCategory::command, "command.property", [&] {
        return PlaybackTraceEvent { .payload = {
                                        { "property", name },
                                        { "value", value },
                                        { "queue", "frame-navigation" },
                                    } };
    });
    const auto write = dialect_.propertyWrite(name, value);
    api_.setPropertyString(client, write.name, write.value);
}

// Traces the untranslated command before running it, so the event carries no result; the caller
// gets that as the return value.
int MPVPlaybackCommandWorker::command(const std::string& name, const std::vector<std::string>& arguments,
    mpv_handle* client)
{
    std::vector<std::string> vector { name };
    vector.insert(vector.end(), arguments.begin(), arguments.end());
    vector = dialect_.command(std::move(vector));
    PlaybackTrace::shared().record(PlaybackTraceCategory::command, "frame.commandSync", [&] {
        return PlaybackTraceEvent { .payload = {
                                        { "command", name },
                                        { "arguments", MPVCommandText::joined(arguments) },
                                    } };
    });
    return api_.command(client, vector);
}

MPVPropertyReader MPVPlaybackCommandWorker::properties() const
{
    return MPVPropertyReader(api_, dialect_);
}

// With revocable seeks decided on but no "orvan-seek" in the dialect, revocableSeeks is false. The
// press seek depends on the dialect alone.
MPVSeekCommandSupport MPVPlaybackCommandWorker::seekSupport() const
{
    // The framework's commands go out only when the engine also lists them.
    return {
        .revocableSeeks = revocableSeeksDecided_ && dialect_.hasCommand("orvan-seek"),
        .pressSeek = dialect_.hasCommand("orvan-press-seek"),
    };
}

// Callers take a null boundary as failure. The settlement also receives a test of the operation,
// so it can tell when the command no longer matters.
std::shared_ptr<MPVNativeCommandBoundary> MPVPlaybackCommandWorker::commandAndWaitForRestart(const std::string& name,
    std::vector<std::string> arguments, MPVPrivateClient& client, const Operation& operation,
    std::optional<MPVDecoderTicket> ticket, bool retirablePreview)
{
    // Setting a property shows no other picture.
    if (name != "set")
        forgetShownPicture();
    MPVPrivateClientCommandSettlement::Command command {
        .name = name,
        .arguments = std::move(arguments),
        .generation = operation.generation,
        .ticket = std::move(ticket),
        .retirablePreview = retirablePreview,
    };
    return settlement_.commandAndWaitForRestart(command, client, settlementOperation(operation), seekSupport());
}

// Reads first, so an engine already playing forward needs neither a command nor a wait. A failed
// read does not equal "forward" and leads to the write. The property name is translated by hand
// because it travels as an argument of "set".
bool MPVPlaybackCommandWorker::restoreForwardDirection(MPVPrivateClient& client, const Operation& operation)
{
    if (properties().read<std::string>(client.get(), "play-direction") == std::optional<std::string>("forward"))
        return true;
    return commandAndWaitForRestart("set", { dialect_.propertyName("play-direction"), "forward" }, client, operation,
               std::nullopt, false)
        != nullptr;
}

void MPVPlaybackCommandWorker::restoreOrdinaryPlayback(std::uint64_t generation, double anchor, double ordinarySpeed,
    SeekCompletion completion)
{
    schedule<MPVSeekResult>(generation, MPVSeekResult::failed(), std::move(completion),
        [anchor, ordinarySpeed](MPVPlaybackCommandWorker& self, const Operation& operation) {
            return self.restore(operation, anchor, ordinarySpeed);
        });
}

// Startup takes the same path as restoration, so it too ends paused at the anchor with the
// ordinary speed written.
void MPVPlaybackCommandWorker::prepareEngineStartup(std::uint64_t generation, double anchor, double ordinarySpeed,
    SeekCompletion completion)
{
    restoreOrdinaryPlayback(generation, anchor, ordinarySpeed, std::move(completion));
}

// Each step gives up with a failed result if the operation was replaced. The private client lives
// until the return, after the last reading is taken through it.
MPVSeekResult MPVPlaybackCommandWorker::restore(const Operation& operation, double anchor, double ordinarySpeed)
{
    // NaN or an infinity names no time to seek to, so it is refused before a client is opened or
    // the pause is touched.
    if (!std::isfinite(anchor))
        return MPVSeekResult::failed();
    MPVPrivateClient client(api_, execution_, mpv_, restorationClientName);
    if (!client)
        return MPVSeekResult::failed();
    // Pausing comes first, so playback does not run on while the options are only partly written.
    if (!performCurrentEngineMutation(operation, [&] { set("pause", "yes", client.get()); }))
        return MPVSeekResult::failed();
    // All the options share one currency check and one mutation, so a replaced operation writes
    // either none or all of them. The flag says only that the group ran.
    const bool optionsWritten = performCurrentEngineMutation(operation, [&] {
        set("speed", DecimalText::shortest(ordinarySpeed), client.get());
        set("audio-pitch-correction", "yes", client.get());
        set("vd-queue-enable", "no", client.get());
        set("framedrop", "vo", client.get());
        set("vd-lavc-skipframe", "none", client.get());
        set("vd-lavc-skiploopfilter", "none", client.get());
        set("vd-lavc-fast", "no", client.get());
        set("vd-lavc-threads", "0", client.get());
    });
    if (!optionsWritten || !restoreForwardDirection(client, operation))
        return MPVSeekResult::failed();
    // Begun once the option and direction changes are done, so the ticket covers the seek and the
    // readings that follow it.
    const auto ticket = execution_->begin(owner());
    const auto boundary = seekExactlyAndWaitForRestart(anchor, client, operation, ticket, false, true);
    if (!boundary)
        return MPVSeekResult::failed();
    // Builds the command for the same anchor and support just to look at its first word. If that
    // is still "seek", the engine's ordinary command is in use; a framework command's name makes
    // this false.
    const bool aimed = MPVSeekCommandArguments::native("seek", MPVSeekCommandArguments::absolute(anchor, true), false,
                           seekSupport())
                           .front()
        == "seek";
    return seekResult(
        client.get(), ticket, operation, MPVSeekCommandArguments::absoluteTarget(anchor), true, true, aimed);
}

void MPVPlaybackCommandWorker::prepareAppDrivenMovement(std::uint64_t generation, double anchor,
    BooleanCompletion completion)
{
    schedule<bool>(generation, false, std::move(completion), [anchor](MPVPlaybackCommandWorker& self, const Operation& operation) {
        // Done before any check in prepareMovement, so the remembered picture is gone even when
        // the preparation fails.
        self.forgetShownPicture();
        return self.prepareMovement(operation, anchor);
    });
}

// Leaves speed and decoder options alone, unlike restore. It reports only success or failure, so
// the seek goes without a ticket.
bool MPVPlaybackCommandWorker::prepareMovement(const Operation& operation, double anchor)
{
    if (!std::isfinite(anchor))
        return false;
    MPVPrivateClient client(api_, execution_, mpv_, movementClientName);
    if (!client || !performCurrentEngineMutation(operation, [&] { set("pause", "yes", client.get()); }))
        return false;
    if (!restoreForwardDirection(client, operation))
        return false;
    const auto boundary = seekExactlyAndWaitForRestart(anchor, client, operation, std::nullopt, false);
    // A restart that arrives after the operation was replaced does not count as prepared.
    return boundary && isCurrent(operation);
}

void MPVPlaybackCommandWorker::resumePreparedPlayback(std::uint64_t generation)
{
    // Looks up the existing operation instead of beginning one, because a new one would invalidate
    // what was just prepared. An unknown generation does nothing.
    const auto prepared = operation(generation);
    if (!prepared)
        return;
    // The operation is captured now, so if another replaces it before the queue gets here, admits
    // turns this one away and the engine stays paused.
    execution_->queue().async([weak = weak_from_this(), operation = *prepared] {
        auto self = weak.lock();
        if (!self || !self->admits(operation))
            return;
        // Tests currency once more and clears the pause on the main handle, since the client used
        // for preparing was local to that step.
        self->performCurrentEngineMutation(operation, [&] { self->set("pause", "no", self->mpv_); });
    });
}

} // namespace orvan
