#pragma once

#include "Platform/Threads/Queues/SerialQueue.hpp"
#include "Platform/Uuid.hpp"
#include "Playback/Engine/Client/MPVClientAPI.hpp"
#include "Playback/Engine/Decoder/MPVDecoderTicket.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace orvan {

class MPVNativeCommandBoundary;

// The one place that decides whether a result coming back from the engine
// still describes the picture the decoder is producing now. One per player
// window, shared by everything that talks to that player's engine:
//   - a serial queue on which every engine call of the player runs;
//   - a decoder revision that moves at every operation that may change the
//     decoded picture, handed out in tickets;
//   - custody of at most one private-client command whose settlement was
//     never proven; while one is held no native operation may start.
//
// Lock order: this domain's lock before the trace's lock (boundaries are
// recorded while holding it) and before the frame pipeline's lock. The lock
// is not re-entrant: a withCurrent body must not call back into the domain.
class MPVDecoderExecutionDomain final : public std::enable_shared_from_this<MPVDecoderExecutionDomain> {
public:
    using DestroyClient = std::function<void(mpv_handle*)>;
    using EvidenceLossHandler = std::function<void(const Uuid&)>;

    static constexpr const char* queueLabel = "net.vantrelske.Orvan.decoder-execution";

    // Private clients are destroyed through the given engine.
    static std::shared_ptr<MPVDecoderExecutionDomain> create(MPVClientAPI& api = LibMPVClientAPI::shared());
    static std::shared_ptr<MPVDecoderExecutionDomain> create(DestroyClient destroyClient);
    // Starts at the given revision instead of 0, so tests can reach the top
    // of the revision range.
    static std::shared_ptr<MPVDecoderExecutionDomain> create(DestroyClient destroyClient, std::uint64_t startingRevision);

    // A retained private client still alive here would keep the engine core
    // from ever terminating, so it is destroyed with the domain.
    ~MPVDecoderExecutionDomain();
    MPVDecoderExecutionDomain(const MPVDecoderExecutionDomain&) = delete;
    MPVDecoderExecutionDomain& operator=(const MPVDecoderExecutionDomain&) = delete;

    const Uuid& identity() const { return identity_; }
    SerialQueue& queue() { return *queue_; }

    // The media time of the picture shown, in the file at `path`, where
    // whoever showed it knows it and the engine's clock may not (past the
    // last picture the clock follows the sound). Domain queue.
    struct ShownPicture {
        std::string path;
        double time = 0;
    };
    std::optional<ShownPicture> shownPicture;
    bool isOnQueue() const { return queue_->isCurrent(); }

    // A command boundary owned by `owner`. Domain queue; no retained boundary.
    MPVDecoderTicket begin(const std::shared_ptr<const void>& owner);

    // A mutation boundary. With an owner, only when that owner still owns the
    // current command boundary (compared by object identity, also after the
    // owner has gone); without one (or with an empty pointer), always.
    void invalidate(const std::shared_ptr<const void>& owner = nullptr);

    // A mutation boundary, then the body outside the lock, so a concurrent
    // ticket check already sees the new revision while the engine call runs.
    // Domain queue.
    template <class Body>
    decltype(auto) mutate(Body&& body)
    {
        requireQueue("mutate");
        recordMutationBoundary();
        return std::forward<Body>(body)();
    }

    // A property write: image-preserving writes run the body directly, the
    // others through mutate. Domain queue.
    template <class Body>
    decltype(auto) setProperty(std::string_view name, std::string_view value, Body&& body)
    {
        requireQueue("setProperty");
        if (!propertyPreservesImage(name, value))
            recordMutationBoundary();
        return std::forward<Body>(body)();
    }

    // Writes that cannot change the decoded picture. Exact, case-sensitive.
    static bool propertyPreservesImage(std::string_view name, std::string_view value);

    // A domain let go on its own queue stops that queue from another thread.
    // Blocks until every queue let go so far has stopped, so that whoever
    // owns what the queue's last task touched (an engine, say) may end it.
    static void awaitQueuesLetGo();

    // Runs the body while still holding the lock when the ticket belongs to
    // this domain and is current. Returns the body's result (an optional of
    // it), or none; a body returning nothing gives whether it ran.
    template <class Body>
    auto withCurrent(const MPVDecoderTicket& ticket, Body&& body)
    {
        using Result = std::invoke_result_t<Body>;
        std::lock_guard guard(lock_);
        const bool current = ticket.belongs(this) && ticket.revision() == revision_;
        if constexpr (std::is_void_v<Result>) {
            if (current)
                std::forward<Body>(body)();
            return current;
        } else {
            return current ? std::optional<Result>(std::forward<Body>(body)()) : std::optional<Result>();
        }
    }

    bool isCurrent(const MPVDecoderTicket& ticket) const;
    std::optional<MPVDecoderTicket> ticketForSettledLoad(std::uint64_t revision);
    std::uint64_t observationRevision() const;

    // False (and a record of the refusal) while a boundary is retained: the
    // caller must not start a native operation. Domain queue.
    bool resolvePredecessor();
    // Keeps a boundary whose evidence was lost, makes every ticket so far
    // stale and tells the evidence-loss handler. Domain queue; the receipt
    // must be lost and no boundary may be retained already.
    void retainUnresolved(std::shared_ptr<MPVNativeCommandBoundary> boundary);
    // Retires a retained boundary and destroys its client. Domain queue.
    void discardPredecessorOnQueue();
    // The same, scheduled on the queue; returns at once.
    void discardPredecessorAtMediaBoundary();
    bool retainsBoundary(const Uuid& identity) const;
    void setEvidenceLossHandler(EvidenceLossHandler handler);

    void destroyClient(mpv_handle* client) const;

    // Through create() only: the domain hands out weak references to itself.
    struct Construction;
    MPVDecoderExecutionDomain(const Construction&, DestroyClient destroyClient, std::uint64_t startingRevision);

private:
    void requireQueue(const char* operation) const;
    void recordMutationBoundary();
    // Callers hold lock_.
    void advanceLocked(const char* boundaryName);
    void recordBoundaryLocked(const char* name) const;

    const Uuid identity_;
    std::unique_ptr<SerialQueue> queue_;
    mutable std::mutex lock_;
    std::uint64_t revision_ = 0;
    // Weak: an owner is only ever compared, and a worker holds the domain.
    std::weak_ptr<const void> owner_;
    std::shared_ptr<MPVNativeCommandBoundary> pendingBoundary_;
    EvidenceLossHandler evidenceLossHandler_;
    const DestroyClient destroyClient_;
};

template <class Body>
auto MPVDecoderTicket::withCurrent(Body&& body) const
{
    return domain_->withCurrent(*this, std::forward<Body>(body));
}

} // namespace orvan
