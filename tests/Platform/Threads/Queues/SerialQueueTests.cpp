/*
 * Submits tasks to SerialQueue from several threads, with delays, through sync and from inside its
 * own tasks, then checks order, exclusion and return values. The tasks write plain test locals by
 * reference. These are read back once the queue has been destroyed or a sync has returned, which
 * is what makes reading them from the test thread sound.
 */
#include "Platform/Threads/Queues/SerialQueue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace orvan {
namespace {

TEST(SerialQueue, KeepsEachProducersOrderAndRunsOneTaskAtATime)
{
    constexpr int producers = 8;
    constexpr int perProducer = 2000;
    std::vector<std::pair<int, int>> ran; // touched only on the queue
    std::atomic<int> running { 0 };
    bool overlapped = false;
    {
        SerialQueue queue("net.vantrelske.Orvan.test-queue");
        std::vector<std::thread> threads;
        for (int producer = 0; producer < producers; ++producer) {
            threads.emplace_back([&, producer] {
                for (int i = 0; i < perProducer; ++i) {
                    queue.async([&, producer, i] {
                        // fetch_add answers the count before the increment, so a task running
                        // alone sees 0. A second task entering before the fetch_sub would see 1
                        // and set the flag.
                        if (running.fetch_add(1) != 0)
                            overlapped = true;
                        ran.emplace_back(producer, i);
                        running.fetch_sub(1);
                    });
                }
            });
        }
        // The producers use the queue by reference, so they must end before the closing brace
        // destroys it.
        for (auto& thread : threads)
            thread.join();
    } // the destructor drains the queue

    ASSERT_EQ(ran.size(), static_cast<std::size_t>(producers * perProducer));
    EXPECT_FALSE(overlapped);
    // Holds the next index expected of each producer. Tasks of different producers may interleave
    // freely, but each producer's own must come out as 0, 1, 2 and so on.
    std::vector<int> next(producers, 0);
    for (auto [producer, i] : ran) {
        ASSERT_EQ(i, next[producer]) << "producer " << producer << " ran out of order";
        ++next[producer];
    }
}

TEST(SerialQueue, DelayedTasksRunByDeadlineAndThoseNotDueAreDroppedWithTheQueue)
{
    using namespace std::chrono_literals;
    std::vector<int> order; // touched only on the queue
    std::promise<void> later;
    bool dropped = true;
    {
        SerialQueue queue("delay-test");
        // Submitted first but due last, so the expected { 1, 2 } shows ordering by deadline and
        // not by submission.
        queue.asyncAfter(30ms, [&] {
            order.push_back(2);
            later.set_value();
        });
        queue.asyncAfter(1ms, [&] { order.push_back(1); });
        // Still an hour from due when the queue is destroyed; a destructor that ran it would turn
        // the flag false.
        queue.asyncAfter(1h, [&] { dropped = false; });
        ASSERT_EQ(later.get_future().wait_for(10s), std::future_status::ready);
    }
    EXPECT_EQ(order, (std::vector<int> { 1, 2 }));
    EXPECT_TRUE(dropped);
}

TEST(SerialQueue, SyncWaitsBehindQueuedWorkAndReturnsTheResult)
{
    SerialQueue queue("sync-test");
    std::vector<int> order;
    queue.async([&] { order.push_back(1); });
    const int result = queue.sync([&] {
        order.push_back(2);
        return 42;
    });
    EXPECT_EQ(result, 42);
    EXPECT_EQ(order, (std::vector<int> { 1, 2 }));
}

TEST(SerialQueue, KnowsItsOwnThreadAndRunsNestedSyncInline)
{
    SerialQueue queue("net.vantrelske.Orvan.current");
    EXPECT_FALSE(queue.isCurrent());
    const bool nested = queue.sync([&] {
        // The inner sync is called from the queue's own thread, where waiting for a queued task
        // would wait for itself for ever.
        return queue.isCurrent() && queue.sync([&] { return queue.isCurrent(); });
    });
    EXPECT_TRUE(nested);
}

TEST(SerialQueue, ThreadNamesFitLinuxLimit)
{
    EXPECT_EQ(SerialQueue::threadName("net.vantrelske.Orvan.playback-trace"), "playback-trace");
    // Linux keeps 15 characters of a thread name, so the 17 of "decoder-execution" lose their last
    // two.
    EXPECT_EQ(SerialQueue::threadName("net.vantrelske.Orvan.decoder-execution"), "decoder-executi");
    EXPECT_EQ(SerialQueue::threadName("plain"), "plain");
    // Nothing follows the last dot here, so the whole label is kept instead of an empty name.
    EXPECT_EQ(SerialQueue::threadName("trailing."), "trailing.");
}

} // namespace
} // namespace orvan
