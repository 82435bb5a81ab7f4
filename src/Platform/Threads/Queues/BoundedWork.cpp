#include "Platform/Threads/Queues/BoundedWork.hpp"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace orvan {

namespace {

std::chrono::steady_clock::duration duration(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0) {
        seconds = 0;
    }
    // Beyond a day a limit is as good as none, and stays within the clock's range.
    if (seconds > 86400) {
        seconds = 86400;
    }
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

// The work of every owner that overran, counted until it ends.
struct Overruns {
    std::mutex lock;
    std::condition_variable ended;
    std::size_t running = 0;

    static Overruns& shared()
    {
        // Never destroyed: overrun threads may still end while the process exits.
        static auto* overruns = new Overruns;
        return *overruns;
    }
};

} // namespace

struct BoundedWork::Owner {
    std::mutex lock;
    std::size_t heldUp = 0;
};

namespace {

// One piece of work: whether it ended, and whether its caller gave up on it.
struct Piece {
    std::mutex lock;
    std::condition_variable changed;
    bool ended = false;
    bool overran = false;
};

} // namespace

BoundedWork::BoundedWork()
    : owner_(std::make_shared<Owner>())
{
}

BoundedWork::~BoundedWork() = default;

bool BoundedWork::run(double limit, std::function<void()> work)
{
    auto piece = std::make_shared<Piece>();
    std::thread([piece, owner = owner_, work = std::move(work)]() mutable {
        work();
        // What the work captured goes before anyone hears it has ended.
        work = nullptr;
        bool overran = false;
        {
            std::lock_guard guard(piece->lock);
            piece->ended = true;
            overran = piece->overran;
        }
        piece->changed.notify_all();
        if (!overran) {
            return;
        }
        {
            std::lock_guard guard(owner->lock);
            --owner->heldUp;
        }
        auto& overruns = Overruns::shared();
        {
            std::lock_guard guard(overruns.lock);
            --overruns.running;
        }
        overruns.ended.notify_all();
    }).detach();

    std::unique_lock guard(piece->lock);
    if (piece->changed.wait_for(guard, duration(limit), [&] { return piece->ended; })) {
        return true;
    }
    piece->overran = true;
    {
        std::lock_guard ownerGuard(owner_->lock);
        ++owner_->heldUp;
    }
    auto& overruns = Overruns::shared();
    std::lock_guard overrunsGuard(overruns.lock);
    ++overruns.running;
    return false;
}

bool BoundedWork::isHeldUp() const
{
    std::lock_guard guard(owner_->lock);
    return owner_->heldUp > 0;
}

bool BoundedWork::waitForOverrunWork(double limit)
{
    auto& overruns = Overruns::shared();
    std::unique_lock guard(overruns.lock);
    return overruns.ended.wait_for(guard, duration(limit), [&] { return overruns.running == 0; });
}

std::size_t BoundedWork::overrunWorkCount()
{
    auto& overruns = Overruns::shared();
    std::lock_guard guard(overruns.lock);
    return overruns.running;
}

} // namespace orvan
