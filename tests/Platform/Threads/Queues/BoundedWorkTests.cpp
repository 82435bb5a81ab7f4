#include "Platform/Threads/Queues/BoundedWork.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>

namespace orvan {
namespace {

TEST(BoundedWork, WorkThatEndsInTimeIsAwaitedAndWorkThatHangsIsLeftRunning)
{
    BoundedWork work;
    int ran = 0;
    EXPECT_TRUE(work.run(30, [&] { ++ran; }));
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(work.isHeldUp());

    std::promise<void> release;
    auto kept = std::make_shared<int>(7);
    std::weak_ptr<int> watched = kept;
    EXPECT_FALSE(work.run(0.05, [kept = std::move(kept), released = release.get_future().share()] { released.wait(); }));
    EXPECT_TRUE(work.isHeldUp());
    EXPECT_GE(BoundedWork::overrunWorkCount(), 1u);
    // What the work captured lives as long as the work.
    EXPECT_FALSE(watched.expired());
    // Another owner is not held up by it.
    EXPECT_FALSE(BoundedWork().isHeldUp());

    release.set_value();
    EXPECT_TRUE(BoundedWork::waitForOverrunWork(30));
    EXPECT_FALSE(work.isHeldUp());
    EXPECT_TRUE(watched.expired());
}

} // namespace
} // namespace orvan
