/*
 * Trace records, single values and state snapshots are turned into text and compared with the
 * exact text expected, and JSON is decoded back the same way. The small helpers reduce each
 * result, failure included, to a string, so that encoding, conversion and decoding checks fit in
 * one table. Further tests fix the text of payload values byte by byte and check how a snapshot
 * derives its rate from a playback state. No recorder is started and no file is written: the cases
 * call the record and value types directly.
 */
#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceJson.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceRecord.hpp"
#include "Playback/Model/PlaybackState.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace orvan {
namespace {

// The type is named in front of the content, because an integer 3 and a double 3 are different
// results here. Doubles go through std::to_string, which prints six decimals, so the expected
// strings are built with the same call.
std::string describe(const std::optional<PlaybackTraceValue>& value)
{
    if (!value)
        return "fails";
    return std::visit(
        [](const auto& content) -> std::string {
            using Content = std::decay_t<decltype(content)>;
            if constexpr (std::is_same_v<Content, std::string>)
                return "string " + content;
            else if constexpr (std::is_same_v<Content, double>)
                return "double " + std::to_string(content);
            else if constexpr (std::is_same_v<Content, std::int64_t>)
                return "integer " + std::to_string(content);
            else if constexpr (std::is_same_v<Content, bool>)
                return content ? "boolean true" : "boolean false";
            else
                return "null";
        },
        value->storage());
}

// Serves the optional numbers returned by asUInt64 and asDouble. A bare PlaybackTraceValue can't
// match this template, as no conversion is tried while deducing Number, so it converts to the
// optional of the overload above.
template <class Number>
std::string describe(const std::optional<Number>& number)
{
    return number ? std::to_string(*number) : "none";
}

std::string decodedValue(const char* json)
{
    // The last argument turns exceptions off: malformed text gives a discarded value instead of a
    // throw.
    const auto parsed = nlohmann::json::parse(json, nullptr, false);
    return describe(PlaybackTraceJson::decodeValue(parsed));
}

// The encoder returns nothing for a record it can't write, such as one holding a NaN. The word
// used instead can't be mistaken for a line, which begins with a brace.
std::string line(const PlaybackTraceRecord& record)
{
    return record.encodedLine().value_or("unencodable");
}

std::string decoded(std::string_view text)
{
    const auto record = PlaybackTraceRecord::decode(text);
    if (!record)
        return "fails";
    // Tells whether the state was read, so that a null state, which is accepted, can be told from
    // a broken one, which fails the whole record.
    return record->name + (record->state ? " with state" : " without state");
}

// Schema 2 differs from the 1 that the encoder writes, so a successful decode shows that the
// number isn't checked.
const char* const renderLine
    = R"({"category":"render","monotonicTime":1.5,"name":"render.draw","payload":{"drawnSerial":4},"schema":2,"sequence":0,"sessionID":"s"})";

// Sets the optional fields too, so a field forgotten by the encoder or the decoder breaks the
// round trip. The values include edges: the largest unsigned ID, a generation of 0, which must not
// be taken for unset, and a negative step.
PlaybackTraceRecord fullRecord()
{
    PlaybackTraceStateSnapshot state;
    state.hasMedia = true;
    state.paused = false;
    state.expectedPlaying = true;
    state.position = 12.04;
    state.duration = 60;
    // Whole doubles are fine in the state, whose fields have a fixed type. In the payload below,
    // "origin" is 12.5 because a whole double there would come back as an integer and the records
    // would differ.
    state.speed = 2;
    state.effectiveRate = -2;
    state.direction = "backward";
    state.trackingRate = -2;
    return {
        .sessionID = "0f8e3c1a-7d2b-4c55-9a61-3e2f1b0c9d87",
        .sequence = 42,
        .monotonicTime = 3.25,
        .category = PlaybackTraceCategory::frameNavigation,
        .name = "frame.stepRequested",
        .operationID = std::numeric_limits<std::uint64_t>::max(),
        .requestID = 2,
        .generationID = 0,
        .scenarioStep = -4,
        .position = 12.04,
        .requestedPosition = 12.08,
        .stablePosition = 0.1,
        .publicationSerial = 9,
        .state = state,
        .payload = { { "direction", "backward" }, { "count", 3 }, { "accurate", true }, { "origin", 12.5 },
            { "target", PlaybackTraceValue::null() } },
    };
}

struct FormatCase {
    const char* behaviour;
    // A function, so that each case does its work in the loop at the end of the test, next to the
    // comparison that names its behaviour.
    std::function<std::string()> actual;
    std::string expected;
};

TEST(PlaybackTraceFormat, WritesAndReadsRecordsAsTraceLines)
{
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto infinity = std::numeric_limits<double>::infinity();
    // Left at its defaults, to show which keys are written even when nothing was set and which
    // optional ones are left out.
    PlaybackTraceStateSnapshot idleState;

    // Keys are expected in alphabetical order and the line feed is part of the encoded line. In
    // the decoding cases a whole number becomes an integer however it is spelled, so both 3 and
    // 3.0 give integer 3. 9223372036854775808 is one more than the largest signed value and
    // becomes a double. A missing or mistyped required field, or an array in the payload, fails
    // the record as a whole rather than being skipped.
    const FormatCase cases[] = {
        { "a record of the required fields writes exactly seven keys",
            [] { return line({ .category = PlaybackTraceCategory::render, .name = "render.draw" }); },
            R"({"category":"render","monotonicTime":0.0,"name":"render.draw","payload":{},"schema":1,"sequence":0,"sessionID":"test"})"
            "\n" },
        { "a state without optional fields writes eight keys",
            [&] { return line({ .name = "state.sample", .state = idleState }); },
            R"({"category":"session","monotonicTime":0.0,"name":"state.sample","payload":{},"schema":1,"sequence":0,"sessionID":"test",)"
            R"("state":{"atEnd":false,"direction":"forward","duration":0.0,"effectiveRate":0.0,"hasMedia":false,"paused":true,"position":0.0,"speed":1.0}})"
            "\n" },
        { "payload text keeps the solidus and escapes a line feed, staying on one line",
            [] { return line({ .name = "a.b", .payload = { { "path", "dir/file\nnext" } } }); },
            R"({"category":"session","monotonicTime":0.0,"name":"a.b","payload":{"path":"dir/file\nnext"},"schema":1,"sequence":0,"sessionID":"test"})"
            "\n" },
        { "ids above the signed range are written exactly",
            [] { return line({ .name = "a.b", .operationID = std::numeric_limits<std::uint64_t>::max() }); },
            R"({"category":"session","monotonicTime":0.0,"name":"a.b","operationID":18446744073709551615,"payload":{},"schema":1,"sequence":0,"sessionID":"test"})"
            "\n" },
        { "a NaN position makes the record unencodable", [&] { return line({ .name = "a.b", .position = nan }); },
            "unencodable" },
        { "an infinite payload double makes the record unencodable",
            [&] { return line({ .name = "a.b", .payload = { { "rate", infinity } } }); }, "unencodable" },
        { "a NaN inside the state makes the record unencodable",
            [&] {
                PlaybackTraceStateSnapshot state;
                // One bad number inside the nested state is enough to reject the whole record.
                state.trackingRate = nan;
                return line({ .name = "a.b", .state = state });
            },
            "unencodable" },

        { "the largest unsigned value clamps to the largest integer",
            [] { return describe(PlaybackTraceValue(std::numeric_limits<std::uint64_t>::max())); },
            "integer 9223372036854775807" },
        { "a small unsigned value stays", [] { return describe(PlaybackTraceValue(std::uint64_t { 5 })); }, "integer 5" },
        { "uint64 of a negative integer", [] { return describe(PlaybackTraceValue(-1).asUInt64()); }, "none" },
        { "double of an integer", [] { return describe(PlaybackTraceValue(7).asDouble()); }, std::to_string(7.0) },
        { "uint64 of a whole double", [] { return describe(PlaybackTraceValue(7.0).asUInt64()); }, "none" },
        { "an integer never equals the same double",
            [] { return PlaybackTraceValue(7) == PlaybackTraceValue(7.0) ? "equal" : "unequal"; }, "unequal" },
        { "NaN never equals itself",
            [&] { return PlaybackTraceValue(nan) == PlaybackTraceValue(nan) ? "equal" : "unequal"; }, "unequal" },

        { "JSON 3", [] { return decodedValue("3"); }, "integer 3" },
        { "JSON 3.0", [] { return decodedValue("3.0"); }, "integer 3" },
        { "JSON 3.5", [] { return decodedValue("3.5"); }, "double " + std::to_string(3.5) },
        { "JSON \"3\"", [] { return decodedValue(R"("3")"); }, "string 3" },
        { "JSON true", [] { return decodedValue("true"); }, "boolean true" },
        { "JSON null", [] { return decodedValue("null"); }, "null" },
        { "JSON [1]", [] { return decodedValue("[1]"); }, "fails" },
        { "a number past the signed range", [] { return decodedValue("9223372036854775808"); },
            "double " + std::to_string(9223372036854775808.0) },

        { "a render line with an unchecked schema decodes", [] { return decoded(renderLine); },
            "render.draw without state" },
        { "an unknown category fails",
            [] { return decoded(R"({"category":"Render","monotonicTime":0,"name":"a.b","payload":{},"schema":1,"sequence":1,"sessionID":"s"})"); },
            "fails" },
        { "a missing payload fails",
            [] { return decoded(R"({"category":"render","monotonicTime":0,"name":"a.b","schema":1,"sequence":1,"sessionID":"s"})"); },
            "fails" },
        { "a null state decodes without state",
            [] { return decoded(R"({"category":"render","monotonicTime":0,"name":"a.b","payload":{},"schema":1,"sequence":1,"sessionID":"s","state":null})"); },
            "a.b without state" },
        { "a state missing a required key fails",
            [] { return decoded(R"({"category":"render","monotonicTime":0,"name":"a.b","payload":{},"schema":1,"sequence":1,"sessionID":"s","state":{"hasMedia":true}})"); },
            "fails" },
        { "a negative sequence fails",
            [] { return decoded(R"({"category":"render","monotonicTime":0,"name":"a.b","payload":{},"schema":1,"sequence":-1,"sessionID":"s"})"); },
            "fails" },
        { "an array in the payload fails",
            [] { return decoded(R"({"category":"render","monotonicTime":0,"name":"a.b","payload":{"x":[1]},"schema":1,"sequence":1,"sessionID":"s"})"); },
            "fails" },
        { "the user mark line is ten bytes", [] { return std::to_string(PlaybackTrace::userMarkLine.size()); }, "10" },
        { "the user mark line is not a record", [] { return decoded(PlaybackTrace::userMarkLine); }, "fails" },

        { "every field survives a round trip",
            [] {
                const auto record = fullRecord();
                // If encoding fails, the empty text doesn't decode either, and the case reports
                // "different" instead of throwing.
                const auto back = PlaybackTraceRecord::decode(record.encodedLine().value_or(""));
                return back && *back == record ? "equal" : "different";
            },
            "equal" },
        { "a whole double reads back as an integer of the same number",
            [] {
                // 2.0 is written as "2.0" and read back as integer 2. An integer never equals a
                // double, so the records differ although asDouble still gives 2. Code that
                // compares records after a round trip must allow for this.
                const PlaybackTraceRecord record { .name = "a.b", .payload = { { "x", 2.0 } } };
                const auto back = PlaybackTraceRecord::decode(record.encodedLine().value_or(""));
                if (!back)
                    return std::string("fails");
                return describe(back->payload.at("x")) + (*back == record ? ", records equal" : ", records differ")
                    + ", as double " + describe(back->payload.at("x").asDouble());
            },
            "integer 2, records differ, as double " + std::to_string(2.0) },
    };

    for (const auto& testCase : cases)
        EXPECT_EQ(testCase.actual(), testCase.expected) << testCase.behaviour;
}

// The exact text of payload values as trace files have always held it:
// readers diff and grep these files, so the encoder must not drift.
TEST(PlaybackTraceFormat, ValuesKeepTheirExactText)
{
    using limits = std::numeric_limits<double>;
    struct Case {
        PlaybackTraceValue value;
        std::string text;
    };
    // Doubles use the fewest digits that read back to the same value, with a fraction or an
    // exponent to mark them as doubles. 123456789012.25 and 0.0001 stay plain, while 1e15 and
    // 2.5e-5 take an exponent of at least two digits. The string with a NUL needs its length, 22,
    // since a plain literal would end there. Control characters below 0x20 are escaped but 0x7f is
    // not. Broken UTF-8 becomes U+FFFD: one for the cut-off pair e2 82, and one for each stray 80.
    const Case cases[] = {
        { 0.0, "0.0" },
        { -0.0, "-0.0" },
        { 1.5, "1.5" },
        { 100.0, "100.0" },
        { 0.1, "0.1" },
        { 0.30000000000000004, "0.30000000000000004" },
        { -12.04, "-12.04" },
        { 1.0 / 3.0, "0.3333333333333333" },
        { 2.5e-5, "2.5e-05" },
        { 0.0001, "0.0001" },
        { 1e15, "1e+15" },
        { 123456789012.25, "123456789012.25" },
        { 1e16, "1e+16" },
        { 123456789012345680.0, "1.2345678901234568e+17" },
        { 1e21, "1e+21" },
        { 1e-7, "1e-07" },
        { limits::denorm_min(), "5e-324" },
        { limits::max(), "1.7976931348623157e+308" },
        { 3600.04, "3600.04" },
        { std::int64_t { 0 }, "0" },
        { std::numeric_limits<std::int64_t>::min(), "-9223372036854775808" },
        { std::numeric_limits<std::int64_t>::max(), "9223372036854775807" },
        { true, "true" },
        { false, "false" },
        { PlaybackTraceValue::null(), "null" },
        { "", R"("")" },
        { "plain ascii / text", R"("plain ascii / text")" },
        { "quote \" backslash \\ tab \t cr \r bs \b ff \f", R"("quote \" backslash \\ tab \t cr \r bs \b ff \f")" },
        { std::string("nul \x00 one \x01 us \x1f del \x7f", 22), "\"nul \\u0000 one \\u0001 us \\u001f del \x7f\"" },
        { "caf\xc3\xa9 \xe2\x88\x92 \xf0\x9f\x8e\xac", "\"caf\xc3\xa9 \xe2\x88\x92 \xf0\x9f\x8e\xac\"" },
        { "bad \xff"
          " byte",
            "\"bad \xef\xbf\xbd byte\"" },
        { "cut \xe2\x82", "\"cut \xef\xbf\xbd\"" },
        { "cut \xe2\x82 then", "\"cut \xef\xbf\xbd then\"" },
        { "lone \x80\x80 tails", "\"lone \xef\xbf\xbd\xef\xbf\xbd tails\"" },
    };
    // The text around the value is fixed as well, so the comparison covers the whole line and a
    // change outside the payload also fails.
    const std::string before = R"({"category":"session","monotonicTime":0.0,"name":"v","payload":{"v":)";
    const std::string after = R"(},"schema":1,"sequence":0,"sessionID":"test"})"
                              "\n";
    for (const auto& testCase : cases) {
        EXPECT_EQ(line({ .name = "v", .payload = { { "v", testCase.value } } }), before + testCase.text + after)
            << testCase.text;
    }
}

TEST(PlaybackTraceFormat, SnapshotFollowsTheStateItSummarises)
{
    // The other states are copies with one field changed, so a different result can be traced to
    // that field.
    const PlaybackState playingBackward {
        .url = std::filesystem::path("/media/clip.mp4"),
        .isPaused = false,
        .speed = 1.5,
        .direction = PlaybackDirection::backward,
    };
    auto paused = playingBackward;
    paused.isPaused = true;
    auto tracking = playingBackward;
    tracking.trackingRate = 4;
    auto atEnd = playingBackward;
    atEnd.isAtEnd = true;

    struct Case {
        const char* behaviour;
        PlaybackState state;
        double effectiveRate;
        const char* direction;
        std::optional<double> trackingRate;
    };
    // The rate is the speed with the sign of the direction, so 1.5 backward gives -1.5. Pausing or
    // reaching the end makes it 0 but leaves the direction. A tracking rate takes the place of the
    // product: 4 stays positive although the direction is backward.
    const Case cases[] = {
        { "playing backward at 1.5", playingBackward, -1.5, "backward", std::nullopt },
        { "paused", paused, 0, "backward", std::nullopt },
        { "at the end", atEnd, 0, "backward", std::nullopt },
        { "tracking", tracking, 4, "backward", 4.0 },
        { "no media", PlaybackState {}, 0, "forward", std::nullopt },
    };
    for (const auto& testCase : cases) {
        const PlaybackTraceStateSnapshot snapshot(testCase.state);
        EXPECT_EQ(snapshot.effectiveRate, testCase.effectiveRate) << testCase.behaviour;
        EXPECT_EQ(snapshot.direction, testCase.direction) << testCase.behaviour;
        EXPECT_EQ(snapshot.trackingRate, testCase.trackingRate) << testCase.behaviour;
        EXPECT_EQ(snapshot.hasMedia, testCase.state.hasMedia()) << testCase.behaviour;
        EXPECT_EQ(snapshot.speed, testCase.state.speed) << testCase.behaviour;
        // The constructor given only a state can't know what was expected, and leaves this unset
        // rather than false.
        EXPECT_EQ(snapshot.expectedPlaying, std::nullopt) << testCase.behaviour;
    }

    // The second argument fills "expectedPlaying", which then has to appear in the encoded text.
    const auto line = PlaybackTraceRecord { .name = "a.b", .state = PlaybackTraceStateSnapshot(playingBackward, true) }
                          .encodedLine()
                          .value_or("");
    EXPECT_NE(line.find(R"("effectiveRate":-1.5)"), std::string::npos) << line;
    EXPECT_NE(line.find(R"("expectedPlaying":true)"), std::string::npos) << line;
    // An unset optional is left out altogether, not written as null. On an empty line this check
    // would pass by itself, but the two searches above would already have failed.
    EXPECT_EQ(line.find("trackingRate"), std::string::npos) << line;
}

} // namespace
} // namespace orvan
