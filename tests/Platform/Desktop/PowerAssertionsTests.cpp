// The screen saver and login1 inhibits against stand-in services, each on a
// private bus of its own (the second stands for the system bus).
#include "Platform/Desktop/PowerAssertions.hpp"
#include "Platform/Log.hpp"

#include "FakePowerServices.hpp"
#include "MainLoop.hpp"
#include "PrivateBus.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orvan {
namespace {

using test::runMainUntil;

struct Desktop {
    test::PrivateBus session;
    test::PrivateBus system;
    test::FakeScreenSaver screenSaver { session.address() };
    test::FakeLogin1 login1 { system.address() };

    std::unique_ptr<PowerAssertions> assertions()
    {
        return std::make_unique<PowerAssertions>(session.address().toStdString(), system.address().toStdString());
    }
    bool holds(std::size_t display, std::size_t idle)
    {
        return runMainUntil([&] { return screenSaver.held() == display && login1.held() == idle; }, 10);
    }
    // Long enough for a stray request or release to arrive.
    void settle()
    {
        runMainUntil([] { return false; }, 0.3);
    }
};

TEST(PowerAssertions, EachActivationHoldsOneInhibitOfEachUntilDeactivationOrDestruction)
{
    Desktop desktop;
    ASSERT_TRUE(desktop.screenSaver.isRegistered() && desktop.login1.isRegistered());
    auto assertions = desktop.assertions();
    // Nothing held: deactivation does nothing.
    assertions->release();
    desktop.settle();
    EXPECT_EQ(desktop.screenSaver.requests + desktop.screenSaver.releases + desktop.login1.requests, 0);

    // Playing, then tracking: the second activation asks for nothing more.
    assertions->hold();
    assertions->hold();
    ASSERT_TRUE(desktop.holds(1, 1));
    desktop.settle();
    EXPECT_EQ(desktop.screenSaver.requests, 1);
    EXPECT_EQ(desktop.login1.requests, 1);
    EXPECT_EQ(desktop.screenSaver.lastArguments, (QStringList { "Orvan", "Orvan is displaying media" }));
    EXPECT_EQ(desktop.login1.lastArguments, (QStringList { "idle", "Orvan", "Orvan is playing media", "block" }));

    assertions->release();
    EXPECT_TRUE(desktop.holds(0, 0));
    assertions->release();

    // Held when it goes: both released.
    assertions->hold();
    ASSERT_TRUE(desktop.holds(1, 1));
    assertions.reset();
    EXPECT_TRUE(desktop.holds(0, 0));
    EXPECT_EQ(desktop.screenSaver.requests, 2);
    EXPECT_EQ(desktop.login1.requests, 2);
}

TEST(PowerAssertions, WithoutLogin1EveryPlayStillReleasesItsOwnScreenSaverInhibit)
{
    test::PrivateBus session;
    test::PrivateBus system;
    test::FakeScreenSaver screenSaver { session.address() };
    std::vector<std::string> logged;
    Log::setSinkForTesting([&](std::string_view line) { logged.emplace_back(line); });
    // A desktop without login1 is no fault: it is said at the debug level.
    Log::setDebugEnabled(true);
    PowerAssertions assertions(session.address().toStdString(), system.address().toStdString());
    for (int cycle = 0; cycle < 10; ++cycle) {
        assertions.hold();
        ASSERT_TRUE(runMainUntil([&] { return screenSaver.held() == 1; }, 10)) << cycle;
        assertions.release();
        ASSERT_TRUE(runMainUntil([&] { return screenSaver.held() == 0; }, 10)) << cycle;
    }
    EXPECT_EQ(screenSaver.requests, 10);
    // The missing service is said once, not at every play; the bus's answer
    // that says so may come after the last play.
    EXPECT_TRUE(runMainUntil([&] { return !logged.empty(); }, 10));
    runMainUntil([] { return false; }, 0.2);
    Log::setSinkForTesting({});
    Log::setDebugEnabled(false);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged.front().find("idle suspend cannot be held off"), std::string::npos) << logged.front();
}

TEST(PowerAssertions, AnAnswerThatArrivesAfterTheHoldEndedIsReleasedAtOnce)
{
    Desktop desktop;
    desktop.screenSaver.holdsAnswersBack = true;
    desktop.login1.holdsAnswersBack = true;
    auto assertions = desktop.assertions();

    // Played and paused before the services answer.
    assertions->hold();
    ASSERT_TRUE(runMainUntil([&] { return desktop.screenSaver.requests == 1 && desktop.login1.requests == 1; }, 10));
    assertions->release();
    desktop.screenSaver.answerHeldBack();
    desktop.login1.answerHeldBack();
    ASSERT_TRUE(runMainUntil([&] { return desktop.screenSaver.releases == 1; }, 10));
    EXPECT_TRUE(desktop.holds(0, 0));

    // Paused and played again while the answer is on its way: one request,
    // and its answer is kept.
    assertions->hold();
    ASSERT_TRUE(runMainUntil([&] { return desktop.screenSaver.requests == 2 && desktop.login1.requests == 2; }, 10));
    assertions->release();
    assertions->hold();
    desktop.screenSaver.answerHeldBack();
    desktop.login1.answerHeldBack();
    EXPECT_TRUE(desktop.holds(1, 1));
    desktop.settle();
    EXPECT_EQ(desktop.screenSaver.requests, 2);

    // Gone while asking: the answer is still released.
    assertions->release();
    ASSERT_TRUE(desktop.holds(0, 0));
    assertions->hold();
    ASSERT_TRUE(runMainUntil([&] { return desktop.screenSaver.requests == 3 && desktop.login1.requests == 3; }, 10));
    assertions.reset();
    desktop.screenSaver.answerHeldBack();
    desktop.login1.answerHeldBack();
    ASSERT_TRUE(runMainUntil([&] { return desktop.screenSaver.releases == 3; }, 10));
    EXPECT_TRUE(desktop.holds(0, 0));
}

} // namespace
} // namespace orvan
