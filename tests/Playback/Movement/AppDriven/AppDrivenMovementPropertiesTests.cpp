// The property sets of app-driven movement, and every write of each accepted
// by the real engine through the command worker's dialect.
#include "DecoderTestSupport.hpp"
#include "Playback/Engine/Commands/MPVCommandWorker.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/Movement/AppDriven/AppDrivenMovementProperties.hpp"

#include "TestEngine.hpp"
#include "TestMedia.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvan {
namespace {

using namespace AppDrivenMovementProperties;

// The first entry with the name wins. A missing name gives a marker text instead of an exception,
// so a failed comparison shows which value was expected and that none was there.
std::string valueOf(const PropertySet& set, const std::string& name)
{
    for (const auto& [key, value] : set) {
        if (key == name) {
            return value;
        }
    }
    return "<absent>";
}

TEST(AppDrivenMovementProperties, DecodingThreadsLeaveTheReservedProcessorsWithinBounds)
{
    // The three counts cover the normal case and both bounds: 10 processors leave 8 threads, 2
    // still give 1 rather than none, and 40 stop at 16.
    EXPECT_EQ(decodingThreads(10), 8);
    EXPECT_EQ(decodingThreads(2), 1);
    EXPECT_EQ(decodingThreads(40), 16);
    EXPECT_EQ(valueOf(forwardVideo(10, false), "vd-lavc-threads"), "8");
}

TEST(AppDrivenMovementProperties, SetsFollowDirectionAndDecoder)
{
    // A set is an ordered list, so the place of an entry matters as well as its value. The reverse
    // set starts with the pause.
    EXPECT_EQ(reverseVideo().front(), (std::pair<std::string, std::string>("pause", "yes")));
    EXPECT_EQ(reverseVideo().size(), 6u);

    const auto forward = forwardVideo(10, false);
    EXPECT_EQ(forward.size(), 10u);
    EXPECT_EQ(valueOf(forward, "speed"), "8.0");
    // The second argument decides the last entry: true ends the set with pause at yes, false ends
    // it with no.
    EXPECT_EQ(forward.back().second, "no");
    EXPECT_EQ(forwardVideo(10, true).back(), (std::pair<std::string, std::string>("pause", "yes")));

    // The sound keeps its pitch only as far as the engine's time stretching
    // survives, and is silent beyond.
    const auto backward = audioOnly(-150);
    // The sign and the size of the rate are split: -150 becomes direction backward and speed 150
    // held to 100.0. The pause is lifted last, after direction and speed are in place.
    EXPECT_EQ(backward,
        (PropertySet { { "audio-pitch-correction", "yes" }, { "af", "scaletempo2=max-speed=8.0" },
            { "play-direction", "backward" }, { "speed", "100.0" }, { "pause", "no" } }));
    EXPECT_EQ(valueOf(audioOnly(2.5), "play-direction"), "forward");
    EXPECT_EQ(valueOf(audioOnly(2.5), "speed"), "2.5");
}

class AppDrivenMovementPropertiesOnEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(engine.handle(), nullptr);
        worker->attach(engine.handle(), engine.dialect());
        std::optional<int> loaded;
        worker->command("loadfile", { test::TestMedia::counter720p().string(), "replace", "-1" }, std::nullopt,
            [&](int code) { loaded = code; });
        ASSERT_TRUE(test::runMainUntil([&] { return loaded.has_value(); }));
        ASSERT_EQ(loaded, 0);
        // A zero code only says that the load command was taken. Waiting for the restart event
        // makes sure that playback of the clip has begun before properties are written.
        ASSERT_TRUE(engine.waitFor(MPV_EVENT_PLAYBACK_RESTART));
    }

    // The worker uses the engine's handle, so it is detached, and the detaching waited for, while
    // the engine member still exists.
    void TearDown() override { worker->detachAndWait(); }

    // Declared first because the domain and the worker are built from its API, which also makes it
    // the last of the three to be destroyed.
    test::TestEngine engine;
    std::shared_ptr<MPVDecoderExecutionDomain> domain = MPVDecoderExecutionDomain::create(engine.api());
    std::shared_ptr<MPVCommandWorker> worker = MPVCommandWorker::create(domain, { .api = &engine.api() });
};

TEST_F(AppDrivenMovementPropertiesOnEngine, EveryWriteIsAccepted)
{
    // The sets go to one engine in turn, so each is written over the state the previous one left,
    // including changes of direction.
    const PropertySet sets[] = { reverseVideo(), forwardVideo(10, false), forwardVideo(4, true), audioOnly(-150),
        audioOnly(12), { { "af", "" } } };
    for (const auto& set : sets) {
        for (const auto& [name, value] : set) {
            std::optional<int> result;
            // Waiting for each completion before the next write ties the code to this one name.
            // Engine error codes are negative, so zero and above count as accepted.
            worker->setProperty(name, value, [&](int code) { result = code; });
            ASSERT_TRUE(test::runMainUntil([&] { return result.has_value(); })) << name;
            EXPECT_GE(*result, 0) << name << " = " << value;
        }
    }
}

} // namespace
} // namespace orvan
