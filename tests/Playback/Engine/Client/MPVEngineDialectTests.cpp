/*
 * Compares what a live mpv engine accepts with what MPVEngineDialect produces for it. The rewrite
 * tests first push the program's wording straight through run or write and read the raw result
 * code, where a negative value is a refusal. They then pass the same wording through the engine's
 * dialect, compare the exact text and push that through the same helpers. Tests outside the
 * fixture cover static lookups, client names, startup without sound and a dialect built with no
 * engine behind it.
 */
#include "Playback/Engine/Client/MPVEngineDialect.hpp"
#include "TestEngine.hpp"
#include "TestMedia.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvan {
namespace {

using test::TestEngine;
using test::TestMedia;
using Arguments = std::vector<std::string>;

// Every rewrite the dialect makes is checked on the real engine: the program's
// own form fails there, and the rewritten form succeeds.
class EngineDialect : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assertion in SetUp also skips the test body, so no test sends commands to a null
        // handle or to an engine with nothing loaded. The clip starts at 0.5 s, so a later
        // position near 1.0 has to come from the test's own load.
        ASSERT_NE(engine.handle(), nullptr);
        ASSERT_TRUE(engine.load(TestMedia::counterSmall(), "start=0.5"));
    }
    int run(const Arguments& arguments) { return engine.api().command(engine.handle(), arguments); }
    int write(const std::string& name, const std::string& value)
    {
        return engine.api().setPropertyString(engine.handle(), name, value);
    }

    TestEngine engine;
};

TEST_F(EngineDialect, LoadfileLosesThePlaylistIndexTheEngineDoesNotTake)
{
    const Arguments partsForm { "loadfile", TestMedia::counterSmall().string(), "replace", "-1", "start=1" };
    EXPECT_LT(run(partsForm), 0);
    const Arguments rewritten = engine.dialect().command(partsForm);
    EXPECT_EQ(rewritten, (Arguments { "loadfile", TestMedia::counterSmall().string(), "replace", "start=1" }));
    EXPECT_GE(run(rewritten), 0);
    EXPECT_TRUE(engine.waitFor(MPV_EVENT_PLAYBACK_RESTART));
    // Read only after the restart event, because loadfile returns before the new file plays.
    // Starting from -1 makes a read that writes nothing fail the comparison.
    double position = -1;
    engine.api().getPropertyDouble(engine.handle(), "time-pos", &position);
    EXPECT_NEAR(position, 1.0, 0.05) << "the start option still reaches the engine";
}

TEST_F(EngineDialect, FrameStepDropsArgumentsTheEngineDoesNotTake)
{
    const Arguments partsForm { "frame-step", "1", "mute" };
    EXPECT_LT(run(partsForm), 0);
    EXPECT_FALSE(engine.dialect().frameStepTakesArguments());
    const Arguments rewritten = engine.dialect().command(partsForm);
    EXPECT_EQ(rewritten, (Arguments { "frame-step" }));
    EXPECT_GE(run(rewritten), 0);
    // The step cannot ask for silence, so its sound is turned down through a
    // gain the engine really has.
    const auto silencing = engine.dialect().stepSilencing();
    // Fatal because the optional is dereferenced right below.
    ASSERT_TRUE(silencing);
    EXPECT_EQ(*silencing, (MPVEngineDialect::PropertyWrite { "replaygain-fallback", "-200" }));
    EXPECT_GE(write(silencing->name, silencing->value), 0);
    EXPECT_FALSE(MPVEngineDialect().stepSilencing()) << "the program's own form silences the step itself";
}

TEST_F(EngineDialect, PlayDirectionIsWrittenUnderTheEnginesName)
{
    EXPECT_LT(write("play-direction", "backward"), 0);
    const auto rewritten = engine.dialect().propertyWrite("play-direction", "backward");
    EXPECT_EQ(rewritten.name, "play-dir");
    EXPECT_GE(write(rewritten.name, rewritten.value), 0);
    // Reading back under the translated name also checks that propertyName and propertyWrite
    // agree.
    EXPECT_EQ(engine.api().getPropertyString(engine.handle(), engine.dialect().propertyName("play-direction")), "backward");
}

// The line on screen moves at once with "sub-pos"; "sub-margin-y" would move
// only the next one.
TEST_F(EngineDialect, SubtitleMarginOffsetIsEmulatedOnThePositionWithinItsRange)
{
    EXPECT_LT(write("sub-margin-y-offset", "10"), 0);
    struct Case {
        const char* offset;
        const char* position;
    };
    // 80 is the strip's full lift over a picture that fills the view; 3.6
    // is half a step, rounded away from the bottom.
    for (const Case& c : { Case { "0", "100" }, Case { "80", "89" }, Case { "100", "86" }, Case { "3.6", "99" },
             Case { "360", "50" }, Case { "720", "0" }, Case { "1000", "0" }, Case { "-40", "100" },
             Case { "-1000", "100" }, Case { "nan", "100" }, Case { "inf", "100" }, Case { "12.6", "98" } }) {
        // The expected positions are 100 minus the lift, where the lift is offset / 7.2 rounded to
        // a whole step and the result stays within 0 to 100. An offset of 80 lifts 11.1 steps, so
        // 11, giving 89. For 3.6 the lift is exactly 0.5 and rounds up to 1, giving 99. Negative
        // offsets and values that are not finite leave the line at 100.
        const auto rewritten = engine.dialect().propertyWrite("sub-margin-y-offset", c.offset);
        EXPECT_EQ(rewritten, (MPVEngineDialect::PropertyWrite { "sub-pos", c.position })) << c.offset;
        EXPECT_GE(write(rewritten.name, rewritten.value), 0) << c.offset;
        EXPECT_EQ(engine.api().getPropertyString(engine.handle(), "sub-pos"), c.position);
    }
}

TEST(EngineDialectPictures, WhatIsDrawnOverThePictureRedrawsItInPlace)
{
    for (const char* name : { "sid", "sub-visibility", "sub-margin-y-offset", "sub-pos", "secondary-sid", "sub-scale" }) {
        EXPECT_TRUE(MPVEngineDialect::redrawsPictureInPlace(name)) << name;
    }
    // "sub" and "Sid" check that names match whole and by case, not by prefix.
    for (const char* name : { "vid", "aid", "pause", "volume", "speed", "sub", "Sid" }) {
        EXPECT_FALSE(MPVEngineDialect::redrawsPictureInPlace(name)) << name;
    }
}

TEST_F(EngineDialect, FrameworkCommandsAreAbsentAndOtherNamesPassUnchanged)
{
    EXPECT_FALSE(engine.dialect().hasCommand("orvan-seek"));
    EXPECT_FALSE(engine.dialect().hasCommand("orvan-press-seek"));
    EXPECT_TRUE(engine.dialect().hasCommand("seek"));
    const Arguments seek { "seek", "1.0", "absolute+exact" };
    EXPECT_EQ(engine.dialect().command(seek), seek);
    EXPECT_GE(run(seek), 0);
    EXPECT_EQ(engine.dialect().propertyName("time-pos"), "time-pos");
}

TEST(EngineDialectClients, ComparesClientNamesAsTheEngineReportsThem)
{
    TestEngine engine;
    ASSERT_NE(engine.handle(), nullptr);
    mpv_handle* client = engine.api().createClient(engine.handle(), "orvan-seek-capture");
    ASSERT_NE(client, nullptr);
    // mpv replaces characters such as hyphens in client names with underscores, so comparing
    // against the requested text would never match this client.
    EXPECT_EQ(engine.api().clientName(client), MPVEngineDialect::reportedClientName("orvan-seek-capture"));
    engine.api().destroy(client);
}

TEST(EngineDialectStartup, AnEngineWithoutSoundHardwareStillPlaysAudioOnlyFiles)
{
    // No "ao=null" here: the fallback option alone must let the file play.
    TestEngine engine(std::vector<std::pair<std::string, std::string>> { { "ao", "alsa" } });
    ASSERT_NE(engine.handle(), nullptr);
    EXPECT_TRUE(engine.load(TestMedia::tone()));
}

TEST(EngineDialectWithoutEngine, LeavesTheProgramsFormUnchanged)
{
    const MPVEngineDialect dialect;
    // The same index that a connected dialect strips must survive here, since a default dialect
    // knows of no engine that lacks it.
    const Arguments loadfile { "loadfile", "/a.mp4", "replace", "-1", "start=2" };
    EXPECT_EQ(dialect.command(loadfile), loadfile);
    EXPECT_EQ(dialect.propertyName("play-direction"), "play-direction");
}

} // namespace
} // namespace orvan
