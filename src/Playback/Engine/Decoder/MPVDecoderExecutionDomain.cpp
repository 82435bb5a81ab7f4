/*
 * Numbers the decoder's states so that a late engine result can be checked against the present
 * one. Operations that may change the picture raise the revision under the lock, and a ticket is
 * current just while its revision equals the domain's. A command asks resolvePredecessor whether
 * it may start, then takes its ticket from begin. One whose evidence was lost goes to
 * retainUnresolved and bars new commands until it is discarded. Starting, retaining and retiring
 * run on the serial queue, while the lock covers the revision, owner, retained boundary and
 * handler, which other threads may use.
 */
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Platform/Log.hpp"
#include "Playback/Engine/Commands/Receipts/MPVNativeCommandBoundary.hpp"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace orvan {

// Defined only in this source file: make_shared can then reach the public constructor, while code
// that sees just the declaration cannot create the argument it asks for.
struct MPVDecoderExecutionDomain::Construction { };

namespace {

// Queues let go on their own thread and not yet stopped.
struct QueuesLetGo {
    std::mutex mutex;
    std::condition_variable stopped;
    // Guarded by the mutex. It rises before the helper thread starts and falls after the queue has
    // gone, so 0 means none is still stopping.
    std::size_t count = 0;
};

// Never destroyed: a queue let go just before the process exits may still
// report that it stopped.
QueuesLetGo& queuesLetGo()
{
    static auto* queues = new QueuesLetGo;
    return *queues;
}

} // namespace

void MPVDecoderExecutionDomain::awaitQueuesLetGo()
{
    auto& queues = queuesLetGo();
    std::unique_lock lock(queues.mutex);
    // The condition is tested before the first sleep, so a count of 0 returns at once. A queue let
    // go during the wait raises the count and is waited for too.
    queues.stopped.wait(lock, [&] { return queues.count == 0; });
}

std::shared_ptr<MPVDecoderExecutionDomain> MPVDecoderExecutionDomain::create(MPVClientAPI& api)
{
    // The engine is held by reference and must outlive the domain, whose destructor may still
    // destroy a client through it.
    return create([&api](mpv_handle* client) { api.destroy(client); });
}

std::shared_ptr<MPVDecoderExecutionDomain> MPVDecoderExecutionDomain::create(DestroyClient destroyClient)
{
    return create(std::move(destroyClient), 0);
}

std::shared_ptr<MPVDecoderExecutionDomain> MPVDecoderExecutionDomain::create(DestroyClient destroyClient,
    std::uint64_t startingRevision)
{
    // The domain must be owned by a shared_ptr, or shared_from_this in begin would throw and the
    // weak reference for queued work would be empty.
    return std::make_shared<MPVDecoderExecutionDomain>(Construction {}, std::move(destroyClient), startingRevision);
}

MPVDecoderExecutionDomain::MPVDecoderExecutionDomain(const Construction&, DestroyClient destroyClient,
    std::uint64_t startingRevision)
    : identity_(Uuid::random())
    , queue_(std::make_unique<SerialQueue>(queueLabel))
    , revision_(startingRevision)
    , destroyClient_(std::move(destroyClient))
{
}

MPVDecoderExecutionDomain::~MPVDecoderExecutionDomain()
{
    // Work still queued holds the domain weakly and finds it gone. When the
    // last holder let go on the queue itself (a ticket dropped inside a
    // queued task), the queue cannot join its own thread: another thread
    // waits for it instead.
    if (queue_->isCurrent()) {
        auto& queues = queuesLetGo();
        {
            // Counted before the thread exists, so that awaitQueuesLetGo called right after this
            // destructor cannot see 0 while the queue still runs.
            std::lock_guard lock(queues.mutex);
            ++queues.count;
        }
        // The thread takes over the queue and captures nothing of the domain, whose members are
        // about to be destroyed.
        std::thread([queue = std::move(queue_), &queues]() mutable {
            // Stopped before the mutex is taken, since waiting for the running task may last and
            // would hold up everyone else who counts.
            queue.reset();
            std::lock_guard lock(queues.mutex);
            --queues.count;
            queues.stopped.notify_all();
        }).detach();
    } else {
        queue_.reset();
    }
    // No shared owner is left at this point, so the boundary is read without the lock.
    if (pendingBoundary_)
        destroyClient(pendingBoundary_->client());
}

// Pausing keeps the picture while resuming brings new ones, so for pause the value decides: "yes"
// keeps the revision and "no" moves it. An unlisted name or spelling counts as a change, which at
// worst turns good tickets stale.
bool MPVDecoderExecutionDomain::propertyPreservesImage(std::string_view name, std::string_view value)
{
    if (name == "volume" || name == "mute" || name == "sub-margin-y-offset")
        return true;
    return name == "pause" && (value == "yes" || value == "true" || value == "1");
}

// From revision 4 this moves to 5 and returns a ticket for 5, which turns the tickets for 4 stale.
// The owner becomes the one whose invalidate calls count.
MPVDecoderTicket MPVDecoderExecutionDomain::begin(const std::shared_ptr<const void>& owner)
{
    requireQueue("begin");
    std::lock_guard guard(lock_);
    if (pendingBoundary_) {
        Log::write("decoder execution: a command boundary began while a predecessor is retained");
        std::abort();
    }
    revision_ += 1;
    owner_ = owner;
    recordBoundaryLocked("decoder.commandBoundary");
    return MPVDecoderTicket(shared_from_this(), revision_);
}

void MPVDecoderExecutionDomain::invalidate(const std::shared_ptr<const void>& owner)
{
    std::lock_guard guard(lock_);
    if (owner) {
        // By control block, so an owner that has gone is never mistaken for
        // a new object at the same address.
        const bool sameOwner = !owner_.owner_before(owner) && !owner.owner_before(owner_);
        // An owner replaced by a later begin, or cleared by a mutation boundary, no longer
        // matches, so its late call leaves the newer revision alone.
        if (!sameOwner)
            return;
    }
    advanceLocked("decoder.mutationBoundary");
}

void MPVDecoderExecutionDomain::recordMutationBoundary()
{
    std::lock_guard guard(lock_);
    advanceLocked("decoder.mutationBoundary");
}

void MPVDecoderExecutionDomain::advanceLocked(const char* boundaryName)
{
    // Unsigned, so the largest value wraps to 0, which still differs from the revision just before
    // it.
    revision_ += 1;
    owner_.reset();
    recordBoundaryLocked(boundaryName);
}

// Recording under the lock keeps the trace in revision order when boundaries come from several
// threads.
void MPVDecoderExecutionDomain::recordBoundaryLocked(const char* name) const
{
    auto& trace = PlaybackTrace::shared();
    if (!trace.isEnabled())
        return;
    trace.record(PlaybackTraceCategory::command, name,
        PlaybackTraceEvent { .payload = {
                                 { "decoderCore", identity_.toString() },
                                 { "decoderBoundary", revision_ },
                             } });
}

bool MPVDecoderExecutionDomain::isCurrent(const MPVDecoderTicket& ticket) const
{
    std::lock_guard guard(lock_);
    // The answer may be out of date once the lock is released; work that must not overlap a
    // boundary belongs in withCurrent.
    return ticket.belongs(this) && ticket.revision() == revision_;
}

// Issues a ticket for the present revision without raising it. A reading made at 7 gets none once
// a boundary has moved the domain to 8.
std::optional<MPVDecoderTicket> MPVDecoderExecutionDomain::ticketForSettledLoad(std::uint64_t revision)
{
    std::lock_guard guard(lock_);
    if (revision != revision_ || pendingBoundary_)
        return std::nullopt;
    return MPVDecoderTicket(shared_from_this(), revision);
}

std::uint64_t MPVDecoderExecutionDomain::observationRevision() const
{
    std::lock_guard guard(lock_);
    return revision_;
}

bool MPVDecoderExecutionDomain::resolvePredecessor()
{
    requireQueue("resolvePredecessor");
    std::shared_ptr<MPVNativeCommandBoundary> pending;
    {
        std::lock_guard guard(lock_);
        pending = pendingBoundary_;
    }
    if (!pending)
        return true;
    auto& trace = PlaybackTrace::shared();
    if (trace.isEnabled())
        trace.record(PlaybackTraceCategory::command, "frame.predecessorEvidenceLost",
            PlaybackTraceEvent { .requestID = pending->requestID() });
    return false;
}

void MPVDecoderExecutionDomain::retainUnresolved(std::shared_ptr<MPVNativeCommandBoundary> boundary)
{
    requireQueue("retainUnresolved");
    if (!boundary || !boundary->hasLostEvidence()) {
        Log::write("decoder execution: only a boundary whose evidence was lost can be retained");
        std::abort();
    }
    EvidenceLossHandler handler;
    {
        std::lock_guard guard(lock_);
        if (pendingBoundary_) {
            Log::write("decoder execution: a second predecessor boundary cannot be retained");
            std::abort();
        }
        // Stored before the revision moves, so that in between ticketForSettledLoad already
        // refuses.
        pendingBoundary_ = boundary;
        handler = evidenceLossHandler_;
    }
    // Takes the lock itself, so it must come after the block above has released it.
    recordMutationBoundary();

    auto& trace = PlaybackTrace::shared();
    if (trace.isEnabled()) {
        const auto reason = boundary->recoveryReason();
        trace.record(PlaybackTraceCategory::command, "decoder.evidenceLost",
            PlaybackTraceEvent {
                .requestID = boundary->requestID(),
                .payload = {
                    { "decoderCore", identity_.toString() },
                    { "recoveryIdentity", boundary->identity().toString() },
                    { "reason", reason ? std::string(MPVCommandBoundaryReceipt::rawValue(*reason)) : std::string() },
                },
            });
    }
    // Runs last, on a copy and without the lock, so the handler finds the boundary retained and
    // the old tickets stale, and may call back into the domain.
    if (handler)
        handler(boundary->identity());
}

void MPVDecoderExecutionDomain::discardPredecessorOnQueue()
{
    requireQueue("discardPredecessorOnQueue");
    std::shared_ptr<MPVNativeCommandBoundary> retired;
    {
        std::lock_guard guard(lock_);
        // Taken out under the lock, so a second call finds nothing and the client is destroyed
        // once. The revision stays, as retaining already moved it.
        retired = std::move(pendingBoundary_);
        pendingBoundary_.reset();
    }
    if (!retired)
        return;
    auto& trace = PlaybackTrace::shared();
    if (trace.isEnabled())
        trace.record(PlaybackTraceCategory::command, "decoder.predecessorRetiredAtMediaBoundary",
            PlaybackTraceEvent {
                .requestID = retired->requestID(),
                .payload = {
                    { "decoderCore", identity_.toString() },
                    { "recoveryIdentity", retired->identity().toString() },
                    { "evidenceLost", retired->hasLostEvidence() },
                },
            });
    destroyClient(retired->client());
}

void MPVDecoderExecutionDomain::discardPredecessorAtMediaBoundary()
{
    // Waiting work does not keep the domain alive; if the domain goes first, its destructor
    // destroys the client instead.
    queue_->async([weak = weak_from_this()] {
        if (auto domain = weak.lock())
            domain->discardPredecessorOnQueue();
    });
}

bool MPVDecoderExecutionDomain::retainsBoundary(const Uuid& identity) const
{
    std::lock_guard guard(lock_);
    return pendingBoundary_ && pendingBoundary_->identity() == identity;
}

void MPVDecoderExecutionDomain::setEvidenceLossHandler(EvidenceLossHandler handler)
{
    std::lock_guard guard(lock_);
    evidenceLossHandler_ = std::move(handler);
}

void MPVDecoderExecutionDomain::destroyClient(mpv_handle* client) const
{
    if (client && destroyClient_)
        destroyClient_(client);
}

void MPVDecoderExecutionDomain::requireQueue(const char* operation) const
{
    if (queue_->isCurrent())
        return;
    Log::write(std::string("decoder execution: ") + operation + " called off the decoder queue");
    std::abort();
}

} // namespace orvan
