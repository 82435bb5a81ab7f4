/*
 * Runs a gesture motion over 0 to 100 on a clock set by hand and compares what it presents and
 * commits with expected values. The fixture's callbacks append to two lists, so each test reads
 * the result there after a begin, some moves and an update or end. The clock has to be set before
 * the update that should see the new time.
 */
#include "Controls/GestureContinuousMotion.hpp"

#include "ManualClock.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace orvan {
namespace {

class GestureMotion : public ::testing::Test {
protected:
    GestureContinuousMotion make(double commitFrequency)
    {
        // The callbacks capture the fixture and not this local motion, so they stay valid when it
        // is returned by value.
        GestureContinuousMotion motion({ 0, 100 }, commitFrequency, clock);
        motion.onPresentation = [this](double value) { presented.push_back(value); };
        motion.onCommit = [this](double value, double delta) { committed.emplace_back(value, delta); };
        return motion;
    }

    test::ManualClock clock { 0.0 };
    std::vector<double> presented;
    std::vector<std::pair<double, double>> committed;
};

TEST_F(GestureMotion, ShowsEveryMoveAndCommitsAtMostAtItsFrequency)
{
    auto motion = make(30);
    motion.begin(50);
    // 0.05 s is past the first interval of 1/30 s, about 0.033 s, so this update may commit.
    clock.set(0.05);
    motion.move(1);
    motion.update();
    ASSERT_EQ(committed.size(), 1u);
    EXPECT_EQ(committed[0], std::make_pair(51.0, 1.0));

    // Five moves within 20 ms of that commit: shown at once, applied later.
    for (int i = 1; i <= 5; ++i) {
        clock.set(0.05 + i * 0.004);
        motion.move(0.5);
        motion.update();
    }
    EXPECT_EQ(committed.size(), 1u);
    EXPECT_EQ(presented.back(), 53.5);

    // One full interval after the commit at 0.05; the delta counts from the last committed value,
    // 53.5 - 51 = 2.5.
    clock.set(0.05 + 1.0 / 30);
    motion.update();
    ASSERT_EQ(committed.size(), 2u);
    EXPECT_EQ(committed[1], std::make_pair(53.5, 2.5)) << "one commit with the sum of the moves";
    motion.update();
    EXPECT_EQ(committed.size(), 2u) << "an unchanged value is not committed again";
}

TEST_F(GestureMotion, EndCommitsWhatIsLeftWithoutWaiting)
{
    auto motion = make(30);
    motion.begin(50);
    motion.move(-3);
    motion.update();
    EXPECT_TRUE(committed.empty());
    motion.end();
    EXPECT_EQ(committed, (std::vector<std::pair<double, double>> { { 47, -3 } }));
    EXPECT_FALSE(motion.isActive());

    motion.move(5);
    motion.end();
    EXPECT_EQ(committed.size(), 1u) << "idle motions neither move nor commit";
}

TEST_F(GestureMotion, CancelCommitsNothing)
{
    auto motion = make(0);
    motion.begin(50);
    // Without a frequency the next update would commit 55, so cancel has to drop this pending
    // move.
    motion.move(5);
    motion.cancel();
    motion.update();
    motion.end();
    EXPECT_TRUE(committed.empty());
}

TEST_F(GestureMotion, ClampsAndCommitsEveryChangeWithoutAFrequency)
{
    auto motion = make(0);
    motion.begin(140);
    EXPECT_EQ(presented, std::vector<double> { 100 });
    motion.move(-30);
    motion.update();
    // 70 - 200 is clamped to 0, and the committed delta is the distance really covered, -70.
    motion.move(-200);
    motion.update();
    EXPECT_EQ(committed, (std::vector<std::pair<double, double>> { { 70, -30 }, { 0, -70 } }));
}

} // namespace
} // namespace orvan
