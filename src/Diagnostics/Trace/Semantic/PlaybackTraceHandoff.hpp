#pragma once

#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceRecord.hpp"

#include <atomic>
#include <cstddef>
#include <utility>

namespace orvan {

// Records that recording threads have handed to the recorder and that wait
// to be numbered: a lock-free list any thread adds to with one atomic
// exchange, taken whole, oldest first, by the one thread that appends
// (under the recorder's lock). A thread's records keep the order it handed
// them in.
class PlaybackTraceHandoff final {
public:
    PlaybackTraceHandoff() = default;
    ~PlaybackTraceHandoff() { release(latest_.exchange(nullptr)); }
    PlaybackTraceHandoff(const PlaybackTraceHandoff&) = delete;
    PlaybackTraceHandoff& operator=(const PlaybackTraceHandoff&) = delete;

    // Adds the record that `make` returns, made in place; returns how many
    // records wait now, this one included.
    template <class Make>
    std::size_t push(Make&& make)
    {
        auto* node = new Node { make(), latest_.load(std::memory_order_relaxed) };
        while (!latest_.compare_exchange_weak(node->previous, node, std::memory_order_seq_cst))
            ;
        return count_.fetch_add(1, std::memory_order_relaxed) + 1;
    }

    // Whether any record waits. Ordered with push() and with the appending
    // thread's release of its role (see PlaybackTrace::appendHandedIn).
    bool empty() const { return latest_.load(std::memory_order_seq_cst) == nullptr; }

    struct Node;

    // Records taken out of the list, oldest first. They own their storage,
    // which goes with the batch, so that the appending thread can free it
    // once it no longer holds the recorder's lock.
    class Batch {
    public:
        Batch() = default;
        explicit Batch(Node* oldest)
            : oldest_(oldest)
        {
        }
        ~Batch() { release(oldest_); }
        Batch(Batch&& other) noexcept
            : oldest_(std::exchange(other.oldest_, nullptr))
        {
        }
        Batch& operator=(Batch&& other) noexcept
        {
            std::swap(oldest_, other.oldest_);
            return *this;
        }

        template <class Take>
        void forEach(Take&& take)
        {
            for (Node* node = oldest_; node; node = node->previous)
                take(std::move(node->record));
        }

    private:
        Node* oldest_ = nullptr;
    };

    // Every waiting record, oldest first.
    Batch takeAll()
    {
        Node* latest = latest_.exchange(nullptr, std::memory_order_acquire);
        Node* oldest = nullptr;
        std::size_t taken = 0;
        while (latest) {
            Node* previous = latest->previous;
            // Reversed: `previous` now points to the next newer record.
            latest->previous = oldest;
            oldest = latest;
            latest = previous;
            ++taken;
        }
        count_.fetch_sub(taken, std::memory_order_relaxed);
        return Batch(oldest);
    }

    struct Node {
        PlaybackTraceRecord record;
        Node* previous = nullptr;
    };

private:
    static void release(Node* node)
    {
        while (node) {
            Node* next = node->previous;
            delete node;
            node = next;
        }
    }

    std::atomic<Node*> latest_ { nullptr };
    std::atomic<std::size_t> count_ { 0 };
};

} // namespace orvan
