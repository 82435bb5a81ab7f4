/*
 * Checks how tracks are written to JSON and read back. A reading holds either a track or an error
 * text, so the track has to be tested before it is used.
 */
#include "Playback/Model/Tracks/TrackJson.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orvan {
namespace {

using nlohmann::json;

TEST(TrackJson, AbsentOptionalsAreLeftOutAndReadBack)
{
    const SubtitleTrack bare(2, "Signs", {}, true, false, true, {});
    const json written = TrackJson::write(bare);
    // The keys for language and file are missing altogether, while a false flag is still written.
    // Parsed values are compared, so key order and spacing do not matter.
    EXPECT_EQ(written, json::parse(R"({"id":2,"title":"Signs","isDefault":true,"isForced":false,"isHearingImpaired":true})"));
    EXPECT_EQ(TrackJson::readSubtitleTrack(written).track, bare);

    const SubtitleTrack full(3, "", "en", false, true, false, "/x/Film.srt");
    EXPECT_EQ(TrackJson::readSubtitleTrack(TrackJson::write(full)).track, full);

    const AudioTrack audio(1, "Commentary", "fr");
    EXPECT_EQ(TrackJson::write(audio), json::parse(R"({"id":1,"title":"Commentary","language":"fr"})"));
    EXPECT_EQ(TrackJson::readAudioTrack(TrackJson::write(audio)).track, audio);
}

TEST(TrackJson, NullOptionalReadsAsAbsent)
{
    const auto reading = TrackJson::readVideoTrack(json::parse(R"({"id":5,"title":"","language":null})"));
    // Ends the test on failure, because dereferencing an empty optional below would be undefined
    // behaviour.
    ASSERT_TRUE(reading.track.has_value());
    EXPECT_EQ(*reading.track, VideoTrack(5, "", {}));
    EXPECT_TRUE(reading.error.empty());
}

TEST(TrackJson, MissingOrMistypedFieldsFailWithAReason)
{
    // All of these are valid JSON, so the failure comes from the reader and not from parse(),
    // which would throw. The large id is 2^64 - 1, which no signed 64-bit integer can hold; a
    // plain conversion would wrap it to -1, as it would cut 1.5 to 1.
    const char* documents[] = {
        R"({"title":"x"})",
        R"({"id":"1","title":"x"})",
        R"({"id":1.5,"title":"x"})",
        R"({"id":18446744073709551615,"title":"x"})",
        R"({"id":1,"title":null})",
        R"({"id":1,"title":"x","language":7})",
        R"([1,"x"])",
    };
    for (const char* document : documents) {
        const auto reading = TrackJson::readAudioTrack(json::parse(document));
        EXPECT_FALSE(reading.track.has_value()) << document;
        EXPECT_FALSE(reading.error.empty()) << document;
    }
    const auto subtitle = TrackJson::readSubtitleTrack(
        json::parse(R"({"id":1,"title":"x","isDefault":false,"isForced":0,"isHearingImpaired":false})"));
    EXPECT_FALSE(subtitle.track.has_value());
    // 0 is a number and not a boolean, and the error has to name the field at fault.
    EXPECT_NE(subtitle.error.find("isForced"), std::string::npos);
}

} // namespace
} // namespace orvan
