/*
 * Lets one source tell many waits to give up. Source and tokens share one state, whose mutex
 * guards the flag and the handlers, while registrations hold it weakly and so don't keep it alive.
 * Handlers are moved out of the state and run or destroyed with the mutex released, so they may
 * use the same token or source again.
 */
#include "Platform/Threads/Cancellation.hpp"

#include <utility>
#include <vector>

namespace orvan {

CancellationRegistration::CancellationRegistration(std::weak_ptr<detail::CancellationState> state, std::uint64_t id)
    : state_(std::move(state))
    , id_(id)
{
}

// Ids start at 1, so the 0 left behind matches no handler and the moved-from registration
// unregisters nothing.
CancellationRegistration::CancellationRegistration(CancellationRegistration&& other) noexcept
    : state_(std::move(other.state_))
    , id_(std::exchange(other.id_, 0))
{
}

CancellationRegistration& CancellationRegistration::operator=(CancellationRegistration&& other) noexcept
{
    if (this != &other) {
        reset();
        state_ = std::move(other.state_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

CancellationRegistration::~CancellationRegistration()
{
    reset();
}

void CancellationRegistration::reset()
{
    if (auto state = state_.lock()) {
        // Declared before the lock so that it is destroyed after the unlock: destroying what the
        // handler captured may call back into this state.
        std::function<void()> dropped;
        std::lock_guard lock(state->mutex);
        if (auto it = state->handlers.find(id_); it != state->handlers.end()) {
            dropped = std::move(it->second);
            state->handlers.erase(it);
        }
    }
    state_.reset();
    id_ = 0;
}

CancellationToken::CancellationToken(std::shared_ptr<detail::CancellationState> state)
    : state_(std::move(state))
{
}

bool CancellationToken::isCancelled() const
{
    if (!state_)
        return false;
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

CancellationRegistration CancellationToken::onCancel(std::function<void()> handler) const
{
    if (!state_ || !handler)
        return {};
    {
        // The check and the insertion share one lock; otherwise a cancel() in between would leave
        // the new handler never called.
        std::lock_guard lock(state_->mutex);
        if (!state_->cancelled) {
            const auto id = state_->nextHandler++;
            state_->handlers.emplace(id, std::move(handler));
            return CancellationRegistration(state_, id);
        }
    }
    handler();
    return {};
}

CancellationSource::CancellationSource()
    : state_(std::make_shared<detail::CancellationState>())
{
}

CancellationToken CancellationSource::token() const
{
    return CancellationToken(state_);
}

bool CancellationSource::isCancelled() const
{
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

void CancellationSource::cancel()
{
    std::map<std::uint64_t, std::function<void()>> handlers;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->cancelled)
            return;
        state_->cancelled = true;
        // Emptying the map under the lock gives this call sole hold of the handlers; the map's
        // ascending ids keep the order of registration.
        handlers.swap(state_->handlers);
    }
    for (auto& [id, handler] : handlers)
        handler();
}

} // namespace orvan
