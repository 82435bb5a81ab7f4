// The driver's script grammar: what each line becomes, and the line and
// reason of the first one that is not a request.
#include "DriveScript.hpp"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <string>
#include <variant>

namespace orvan::tools {
namespace {

namespace A = DriveAction;

// One row of a grammar table: a whole script, which may span several lines, and its single
// expected outcome. The alternative held in `expected` is also what tells expectParses which check
// to make, so a row needs no separate flag for success or failure.
struct GrammarCase {
    std::string script;
    // The one request expected, or the error: its line and a part of its message.
    std::variant<A::Value, DriveScriptError> expected;
};

// Parses the rows in the given mode and checks them one by one. It returns void because the ASSERT
// macros leave the function with a bare return: a fatal failure skips the remaining rows of this
// table, but the calling test goes on to its next statement. A failed EXPECT is recorded and the
// loop continues.
void expectParses(const std::vector<GrammarCase>& cases, DriveMode mode)
{
    for (const auto& c : cases) {
        // Rows share the same assertion lines, so the script text is what tells in a failure
        // message which row it was. The trace lasts for one turn of the loop.
        SCOPED_TRACE(c.script);
        const auto parsed = DriveScript::parse(c.script, mode);
        // The expected side picks the branch, not the parsed one, so a script that wrongly parses,
        // or wrongly fails, ends in an assertion instead of slipping through the other branch.
        if (const auto* error = std::get_if<DriveScriptError>(&c.expected)) {
            // Null when the script parsed after all; the assertion below has to stop the function
            // before the pointer is used.
            const auto* found = std::get_if<DriveScriptError>(&parsed);
            ASSERT_TRUE(found) << "parsed";
            EXPECT_EQ(found->line, error->line);
            // Only a fragment has to occur in the message, so "wait takes" accepts whatever the
            // parser adds about the range. Rows that care about the limits spell them out, as the
            // one for "wait 86400.5" does.
            EXPECT_NE(found->message.find(error->message), std::string::npos) << found->message;
            continue;
        }
        const auto* script = std::get_if<DriveScript>(&parsed);
        // The message is built only if the assertion fails. That matters, since std::get would
        // throw on a result that holds a script.
        ASSERT_TRUE(script) << std::get<DriveScriptError>(parsed).message;
        // Guards the index below, and limits successful rows to scripts of exactly one request. A
        // lone valid size line cannot be a row here, because it sets the view and adds no request.
        ASSERT_EQ(script->requests.size(), 1u);
        // Uses the action types' own equality, with no tolerance added here for numbers. The
        // request's line and text are not looked at; KeepsLineNumbersTextsAndTheViewSize covers
        // them.
        EXPECT_EQ(script->requests[0].action, std::get<A::Value>(c.expected));
    }
}

TEST(DriveScriptGrammar, ReadsEachRequestAndNamesTheFirstBadLine)
{
    const std::vector<GrammarCase> cases {
        { "play", A::Play {} },
        { "  pause   # held", A::Pause {} },
        { "toggle\r", A::Toggle {} },
        { "wait 0.25", A::Wait { 0.25 } },
        { "settle", A::Settle {} },
        { "step forward", A::Step { true, 1 } },
        { "step backward 3", A::Step { false, 3 } },
        { "seek 2 exact", A::Seek { 2, true } },
        { "seek 4.1 keyframe", A::Seek { 4.1, false } },
        { "scrub 3 4.5\t7.2", A::Scrub { { 3, 4.5, 7.2 } } },
        { "track -2 0.5", A::Track { -2, 0.5 } },
        { "track 0 0", A::Track { 0, 0 } },
        { "speed 1.5", A::Speed { 1.5 } },
        { "capture frame-50_a.b", A::Capture { "frame-50_a.b" } },
        { "resize 800", A::Resize { 800 } },
        { "subtitle 2", A::Subtitle { 2 } },
        { "subtitles show", A::Subtitles { true } },
        { "subtitles hide", A::Subtitles { false } },
        { "lift 100", A::Lift { 100 } },
        { "lift 0", A::Lift { 0 } },
        { "\n# only words\n\njump 4", DriveScriptError { 4, "unknown request \"jump\"" } },
        { "Play", DriveScriptError { 1, "unknown request" } },
        { "play now", DriveScriptError { 1, "takes nothing" } },
        { "wait", DriveScriptError { 1, "wait takes" } },
        { "wait -1", DriveScriptError { 1, "wait takes" } },
        { "wait 1s", DriveScriptError { 1, "wait takes" } },
        { "wait nan", DriveScriptError { 1, "wait takes" } },
        // Up to a day, no longer.
        { "wait 86400", A::Wait { 86400 } },
        { "wait 86400.5", DriveScriptError { 1, "wait takes SECONDS from 0 to 86400" } },
        { "wait 1e300", DriveScriptError { 1, "wait takes" } },
        { "step sideways", DriveScriptError { 1, "step takes" } },
        { "step forward 0", DriveScriptError { 1, "COUNT" } },
        { "step forward 2.5", DriveScriptError { 1, "COUNT" } },
        { "step forward 1 2", DriveScriptError { 1, "step takes" } },
        { "seek 2", DriveScriptError { 1, "seek takes" } },
        { "seek 2 nearest", DriveScriptError { 1, "seek takes" } },
        // Times before the start go to the player, which holds them to the media.
        { "seek -1 exact", A::Seek { -1, true } },
        { "scrub -1 2", A::Scrub { { -1, 2 } } },
        { "seek nan exact", DriveScriptError { 1, "seek takes" } },
        { "scrub", DriveScriptError { 1, "scrub takes" } },
        { "scrub 1 x", DriveScriptError { 1, "scrub takes" } },
        { "track 2", DriveScriptError { 1, "track takes" } },
        { "track inf 1", DriveScriptError { 1, "track takes" } },
        { "track 2 86400", A::Track { 2, 86400 } },
        { "track 2 90000", DriveScriptError { 1, "track takes RATE SECONDS, SECONDS from 0 to 86400" } },
        { "speed 0", DriveScriptError { 1, "speed takes" } },
        { "capture", DriveScriptError { 1, "capture takes" } },
        { "capture ../x", DriveScriptError { 1, "capture takes" } },
        { "capture .hidden", DriveScriptError { 1, "capture takes" } },
        { "resize", DriveScriptError { 1, "resize takes" } },
        { "resize 8", DriveScriptError { 1, "resize takes" } },
        { "resize 640.5", DriveScriptError { 1, "resize takes" } },
        { "subtitle 0", DriveScriptError { 1, "subtitle takes" } },
        { "subtitle no", DriveScriptError { 1, "subtitle takes" } },
        { "subtitles", DriveScriptError { 1, "subtitles takes show|hide" } },
        { "subtitles on", DriveScriptError { 1, "subtitles takes" } },
        { "lift -1", DriveScriptError { 1, "lift takes" } },
        { "lift 721", DriveScriptError { 1, "lift takes LINES from 0 to 720" } },
        { "lift nan", DriveScriptError { 1, "lift takes" } },
        { "play\nsize 640 360", DriveScriptError { 2, "before the first request" } },
        { "size 640", DriveScriptError { 1, "size takes" } },
        { "size 8 8", DriveScriptError { 1, "size takes" } },
    };
    expectParses(cases, DriveMode::playback);
}

// Real input: keys by their X names with modifiers before them, points in
// the window's pixels; in the window mode only, where the playback requests
// stay as they are.
TEST(DriveScriptGrammar, ReadsRealInputInTheWindowModeOnly)
{
    using enum KeyModifier;
    // Optional words have a fixed order: "click 10 20 3 right" is read, "click 10 20 right 2" is
    // not, and apart comes after right. Clicks go up to 3 and scroll steps from 1 to 40. Rows that
    // leave out the gap between clicks expect the default of A::Click, so changing that default in
    // the type alone or in the parser alone would show here.
    const std::vector<GrammarCase> cases {
        { "key space", A::Key { { {}, XK_space } } },
        { "key shift+Right", A::Key { { { shift }, XK_Right } } },
        { "key ctrl+alt+super+d", A::Key { { { control, alt, super }, XK_d } } },
        { "key control+5", A::Key { { { control }, XK_5 } } },
        { "hold period 1", A::Hold { { {}, XK_period }, 1 } },
        { "click 10 20", A::Click { { 10, 20 }, 1, false } },
        { "click 10 20 2", A::Click { { 10, 20 }, 2, false } },
        { "click 0 0 right", A::Click { { 0, 0 }, 1, true } },
        { "click 10 20 3 right", A::Click { { 10, 20 }, 3, true } },
        { "scroll 10 20 up", A::Scroll { { 10, 20 }, A::Scroll::Direction::up, 1, false } },
        { "scroll 10 20 right 4", A::Scroll { { 10, 20 }, A::Scroll::Direction::right, 4, false } },
        { "scroll 0 0 left shift", A::Scroll { { 0, 0 }, A::Scroll::Direction::left, 1, true } },
        { "scroll 5 6 down 40 shift", A::Scroll { { 5, 6 }, A::Scroll::Direction::down, 40, true } },
        { "click 10 20 2 apart 0.08", A::Click { { 10, 20 }, 2, false, 0.08 } },
        { "click 10 20 2 right apart 1", A::Click { { 10, 20 }, 2, true, 1 } },
        { "move 8192 0", A::Move { { 8192, 0 } } },
        { "drag 1 2 300 400 0.5", A::Drag { { 1, 2 }, { 300, 400 }, 0.5 } },
        { "window-capture whole", A::WindowCapture { "whole" } },
        { "step forward", A::Step { true, 1 } },
        { "key Rihgt", DriveScriptError { 1, "\"Rihgt\" is none" } },
        { "key period space", DriveScriptError { 1, "key takes" } },
        { "key shift+", DriveScriptError { 1, "key takes" } },
        { "key +a", DriveScriptError { 1, "key takes" } },
        { "key hyper+a", DriveScriptError { 1, "\"hyper+a\" is none" } },
        { "key Shift+a", DriveScriptError { 1, "key takes" } },
        { "play\nhold Rihgt 1", DriveScriptError { 2, "\"Rihgt\" is none" } },
        { "hold period", DriveScriptError { 1, "hold takes" } },
        { "hold period -1", DriveScriptError { 1, "hold takes" } },
        { "click 10", DriveScriptError { 1, "click takes" } },
        { "click -1 20", DriveScriptError { 1, "click takes" } },
        { "click 10 20 4", DriveScriptError { 1, "click takes" } },
        { "click 10 20 left", DriveScriptError { 1, "click takes" } },
        { "click 10 20 right 2", DriveScriptError { 1, "click takes" } },
        { "scroll 10 20", DriveScriptError { 1, "scroll takes" } },
        { "scroll 10 20 sideways", DriveScriptError { 1, "scroll takes" } },
        { "scroll 10 20 up 0", DriveScriptError { 1, "scroll takes" } },
        { "scroll 10 20 up 41", DriveScriptError { 1, "scroll takes" } },
        { "scroll 10 20 up shift 2", DriveScriptError { 1, "scroll takes" } },
        { "click 10 20 2 apart 1.5", DriveScriptError { 1, "click takes" } },
        { "click 10 20 2 apart", DriveScriptError { 1, "click takes" } },
        { "click 10 20 apart 0.1 right", DriveScriptError { 1, "click takes" } },
        { "move 1.5 2", DriveScriptError { 1, "move takes" } },
        { "drag 1 2 3 4", DriveScriptError { 1, "drag takes" } },
        { "drag 1 2 3 4 86401", DriveScriptError { 1, "drag takes" } },
        { "window-capture ../x", DriveScriptError { 1, "window-capture takes" } },
        { "close", A::Close {} },
        { "close now", DriveScriptError { 1, "close takes nothing" } },
        { "press super+Right", A::Press { { { super }, XK_Right } } },
        { "release Right", A::Release { { {}, XK_Right } } },
        { "press Right 1", DriveScriptError { 1, "press takes" } },
        { "release Rihgt", DriveScriptError { 1, "\"Rihgt\" is none" } },
        { "elsewhere", A::Elsewhere {} },
        { "elsewhere now", DriveScriptError { 1, "elsewhere takes nothing" } },
    };
    expectParses(cases, DriveMode::window);

    std::vector<GrammarCase> outsideTheWindow;
    // A window-only request is covered by this check only once it is in this list.
    for (const char* request : { "key space", "hold period 1", "click 1 1", "scroll 1 1 up", "move 1 1", "drag 1 1 2 2 1",
             "window-capture whole", "close", "press Right", "elsewhere" })
        outsideTheWindow.push_back({ std::string("play\n") + request, DriveScriptError { 2, "it needs --window" } });
    expectParses(outsideTheWindow, DriveMode::playback);
}

// Checks what the tables above pass over: where a request came from, its text as reported, and the
// view's size. Both scripts are parsed without naming a mode, so the parser's default one applies.
TEST(DriveScriptGrammar, KeepsLineNumbersTextsAndTheViewSize)
{
    const auto parsed = DriveScript::parse("# drive\nsize 640 360\n\nseek 2 exact   # there\n  capture at50\n");
    const auto* script = std::get_if<DriveScript>(&parsed);
    ASSERT_TRUE(script);
    EXPECT_EQ(script->width, 640);
    EXPECT_EQ(script->height, 360);
    // Five lines give two requests: the size went into width and height instead of the list.
    ASSERT_EQ(script->requests.size(), 2u);
    // The number is the line in the script, not the place in the list. The driver's JSON records
    // carry such numbers, and DriveRun finds its records by them.
    EXPECT_EQ(script->requests[0].line, 4);
    // The comment and the spaces before it are cut off. DriveToolTests compares the "request" of
    // the JSON records with text in this form.
    EXPECT_EQ(script->requests[0].text, "seek 2 exact");
    EXPECT_EQ(script->requests[1].line, 5);
    EXPECT_EQ(script->requests[1].text, "capture at50");

    // An empty script is valid, and without a size line the view keeps 1280 by 720.
    const auto plain = DriveScript::parse("");
    ASSERT_TRUE(std::holds_alternative<DriveScript>(plain));
    EXPECT_EQ(std::get<DriveScript>(plain).width, 1280);
    EXPECT_EQ(std::get<DriveScript>(plain).height, 720);
}

} // namespace
} // namespace orvan::tools
