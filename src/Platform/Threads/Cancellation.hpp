#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace orvan {

namespace detail {
struct CancellationState {
    std::mutex mutex;
    bool cancelled = false;
    std::uint64_t nextHandler = 1;
    std::map<std::uint64_t, std::function<void()>> handlers;
};
} // namespace detail

// Unregisters its cancellation handler when destroyed (or on reset()).
class CancellationRegistration final {
public:
    CancellationRegistration() = default;
    CancellationRegistration(std::weak_ptr<detail::CancellationState> state, std::uint64_t id);
    CancellationRegistration(CancellationRegistration&& other) noexcept;
    CancellationRegistration& operator=(CancellationRegistration&& other) noexcept;
    CancellationRegistration(const CancellationRegistration&) = delete;
    CancellationRegistration& operator=(const CancellationRegistration&) = delete;
    ~CancellationRegistration();

    void reset();

private:
    std::weak_ptr<detail::CancellationState> state_;
    std::uint64_t id_ = 0;
};

// The caller's side of "give up": handed to a wait, which checks it or
// registers a handler. A default token is never cancelled. Tokens may be
// copied and checked on any thread.
class CancellationToken final {
public:
    CancellationToken() = default;
    explicit CancellationToken(std::shared_ptr<detail::CancellationState> state);

    bool isCancelled() const;

    // Runs the handler once when the token is cancelled, on the thread that
    // cancels it; at once, in this call, when it already is. The handler is
    // dropped when the registration is destroyed first.
    [[nodiscard]] CancellationRegistration onCancel(std::function<void()> handler) const;

private:
    std::shared_ptr<detail::CancellationState> state_;
};

// The owner's side: makes tokens and cancels them all at once.
class CancellationSource final {
public:
    CancellationSource();

    CancellationToken token() const;
    bool isCancelled() const;
    // Idempotent; handlers run in this call, outside the lock, in the order
    // they were registered.
    void cancel();

private:
    std::shared_ptr<detail::CancellationState> state_;
};

} // namespace orvan
