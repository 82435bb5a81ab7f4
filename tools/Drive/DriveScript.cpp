/*
 * Turns the text of a drive script into a list of typed requests, or into the first error with its
 * line number. DriveScript::parse cuts the text into lines, drops comments and blank lines,
 * handles `size` itself and hands the other lines to parseAction as a RequestWords. That function
 * checks whether the request fits the mode, then reads its arguments directly or through a parser
 * for the request. A parser returns either an action or a message, both carried in Parsed, so
 * nothing is run or opened here.
 */
#include "DriveScript.hpp"

#include "Shared/DecimalText.hpp"
#include "ToolArguments.hpp"

#include <limits>
#include <optional>

// Last: its macros (None, Bool) would clash with names above.
#include <X11/Xlib.h>

namespace orvan::tools {

namespace {

// The step and subtitle messages build their upper limit from these constants. Other messages
// write theirs out (8192, 86400, 720), so a changed limit needs its text changed as well.
constexpr int largestStepCount = 100000;
// A day: a wait or tracking longer than that is a slip of the pen, and
// would keep the driver from ever ending.
constexpr double longestDuration = 86400;
// Both sides of `size` and the width of `resize` keep to this range. Window points share the upper
// limit but start from 0.
constexpr int smallestViewSide = 16;
constexpr int largestViewSide = 8192;
constexpr int largestTrackID = 1000000;
// A lift of the whole picture's height.
constexpr double largestLift = 720;

// The views point into `line`, so its text must outlive them. Runs of blanks count as one
// separator, and there is no quoting: an argument cannot contain a blank.
std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> found;
    std::size_t at = 0;
    while (true) {
        // Carriage returns count as blanks, so lines ending in CR LF read the same as those ending
        // in LF.
        at = line.find_first_not_of(" \t\r", at);
        if (at == std::string_view::npos)
            return found;
        const auto end = line.find_first_of(" \t\r", at);
        found.push_back(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos)
            return found;
        at = end;
    }
}

// Blank text gives an empty view, which parse() uses to skip the line.
std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A name that stays one file inside the output folder.
bool isFileName(std::string_view name)
{
    // Refusing a leading dot rules out "." and ".." as well as hidden files.
    if (name.empty() || name.front() == '.')
        return false;
    // Only ASCII letters and digits pass, whatever the locale. A '/' is refused, so the name
    // cannot lead into another folder.
    for (const char character : name) {
        const bool letterOrDigit = (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z')
            || (character >= '0' && character <= '9');
        if (!letterOrDigit && character != '-' && character != '_' && character != '.')
            return false;
    }
    return true;
}

// One request's words, with what it expects of them.
class RequestWords final {
public:
    // Needs at least one word, since name() reads the first without checking. parse() skips empty
    // lines before it builds one.
    explicit RequestWords(std::vector<std::string_view> words)
        : words_(std::move(words))
    {
    }

    std::string_view name() const { return words_.front(); }
    std::size_t arguments() const { return words_.size() - 1; }
    // Index 0 is the first word after the request's name. A missing word makes at() throw
    // std::out_of_range, so arguments() has to be tested first.
    std::string_view argument(std::size_t index) const { return words_.at(index + 1); }

    // Seconds or a rate, with a lower bound that may be exclusive.
    std::optional<double> number(std::size_t index, double minimum, bool minimumAllowed = true) const
    {
        // With `minimumAllowed` false the bound itself is refused too: for `speed`, 0 fails and
        // 0.5 passes.
        const auto value = DecimalText::number(argument(index));
        if (!value || *value < minimum || (!minimumAllowed && *value == minimum))
            return std::nullopt;
        return value;
    }
    // Seconds to spend, from none to a day.
    std::optional<double> duration(std::size_t index) const
    {
        const auto value = number(index, 0);
        if (!value || *value > longestDuration)
            return std::nullopt;
        return value;
    }

private:
    std::vector<std::string_view> words_;
};

using Parsed = std::variant<DriveAction::Value, std::string>;

// Makes the error alternative of Parsed, for example "wait takes SECONDS from 0 to 86400".
Parsed needs(std::string_view request, std::string_view form)
{
    return std::string(request) + " takes " + std::string(form);
}

// The script's own words for the modifiers, in no case but lower.
std::optional<KeyModifier> modifierNamed(std::string_view name)
{
    if (name == "shift")
        return KeyModifier::shift;
    if (name == "control" || name == "ctrl")
        return KeyModifier::control;
    if (name == "alt")
        return KeyModifier::alt;
    if (name == "super")
        return KeyModifier::super;
    return std::nullopt;
}

// `shift+Right`: the modifiers, then one X key name, joined by '+'. The
// names are the X server's own (XStringToKeysym needs no display), so a
// misspelt key fails here, before any clip is opened.
std::optional<KeyChord> keyChord(std::string_view text)
{
    // Each turn takes the text up to the next '+'. For "shift+Right" the first turn stores shift
    // and leaves "Right"; the second finds no '+', looks up the key and returns.
    KeyChord chord;
    while (true) {
        const auto plus = text.find('+');
        const auto part = text.substr(0, plus);
        // Catches empty text, a leading or doubled '+' and a trailing one: "shift+" leaves nothing
        // for the key.
        if (part.empty())
            return std::nullopt;
        if (plus == std::string_view::npos) {
            // Copied into a string because Xlib needs a terminating null, which a view into the
            // script does not have.
            const KeySym keysym = XStringToKeysym(std::string(part).c_str());
            // KeySym is an unsigned long, which can be wider than the 32 bits kept, so the range
            // is checked before the cast.
            if (keysym == NoSymbol || keysym > std::numeric_limits<std::uint32_t>::max())
                return std::nullopt;
            chord.keysym = static_cast<std::uint32_t>(keysym);
            return chord;
        }
        const auto modifier = modifierNamed(part);
        if (!modifier)
            return std::nullopt;
        // Modifiers stay in the order written, and a repeated one is stored twice.
        chord.modifiers.push_back(*modifier);
        text.remove_prefix(plus + 1);
    }
}

// Shared by `key`, `hold`, `press` and `release`, so that their messages describe a chord in the
// same words.
constexpr const char* keyForm = "an X key name with '+' modifiers (shift, control, alt, super), as shift+Right";

// Reads X at `index` and Y right after it; the caller first makes sure that both words are there.
std::optional<WindowPoint> windowPoint(const RequestWords& words, std::size_t index)
{
    const auto x = wholeNumber(words.argument(index), 0, largestViewSide);
    const auto y = wholeNumber(words.argument(index + 1), 0, largestViewSide);
    if (!x || !y)
        return std::nullopt;
    return WindowPoint { *x, *y };
}

// Reads the optional parts in one fixed order, with `next` on the first word not yet used. In
// "click 100 200 2 right apart 0.3" it goes from 2 to 3 after the count, to 4 after `right` and to
// 6 after the pause, which equals the number of arguments.
Parsed parseClick(const RequestWords& words)
{
    const auto usage = needs("click",
        "X Y [COUNT] [right] [apart SECONDS], X and Y from 0 to 8192, COUNT from 1 to 3, SECONDS from 0 to 1");
    if (words.arguments() < 2 || words.arguments() > 6)
        return usage;
    const auto at = windowPoint(words, 0);
    if (!at)
        return usage;
    DriveAction::Click click { .at = *at };
    std::size_t next = 2;
    // A third word that is neither keyword must be a count; without one the struct's own default
    // stands.
    if (next < words.arguments() && words.argument(next) != "right" && words.argument(next) != "apart") {
        const auto count = wholeNumber(words.argument(next), 1, 3);
        if (!count)
            return usage;
        click.count = *count;
        ++next;
    }
    if (next < words.arguments() && words.argument(next) == "right") {
        click.right = true;
        ++next;
    }
    // Needs a word after `apart`. Without one, `next` stays where it is and the check for leftover
    // words refuses the line.
    if (next + 1 < words.arguments() && words.argument(next) == "apart") {
        const auto apart = words.number(next + 1, 0);
        if (!apart || *apart > 1)
            return usage;
        click.apart = *apart;
        next += 2;
    }
    // Words left over are unknown, repeated or out of order, as in "click 1 2 right 2".
    if (next != words.arguments())
        return usage;
    return click;
}

// The count may be left out before `shift`: in "scroll 10 20 up shift" the fourth word is not read
// as a number, and `next` ends at 4, the number of arguments.
Parsed parseScroll(const RequestWords& words)
{
    const auto usage
        = needs("scroll", "X Y up|down|left|right [COUNT] [shift], X and Y from 0 to 8192, COUNT from 1 to 40");
    if (words.arguments() < 3 || words.arguments() > 5)
        return usage;
    const auto at = windowPoint(words, 0);
    if (!at)
        return usage;
    DriveAction::Scroll scroll { .at = *at };
    const auto direction = words.argument(2);
    // Directions match in lower case only.
    if (direction == "up")
        scroll.direction = DriveAction::Scroll::Direction::up;
    else if (direction == "down")
        scroll.direction = DriveAction::Scroll::Direction::down;
    else if (direction == "left")
        scroll.direction = DriveAction::Scroll::Direction::left;
    else if (direction == "right")
        scroll.direction = DriveAction::Scroll::Direction::right;
    else
        return usage;
    std::size_t next = 3;
    if (next < words.arguments() && words.argument(next) != "shift") {
        const auto count = wholeNumber(words.argument(next), 1, 40);
        if (!count)
            return usage;
        scroll.count = *count;
        ++next;
    }
    if (next < words.arguments()) {
        if (words.argument(next) != "shift")
            return usage;
        scroll.shift = true;
        ++next;
    }
    // Reached with a word to spare when something follows `shift`, as in "up shift 3".
    if (next != words.arguments())
        return usage;
    return scroll;
}

// Expects a name that isWindowInputName accepts; the last return takes whatever the branches
// before it did not.
Parsed parseWindowInput(const RequestWords& words)
{
    const auto name = words.name();
    // A key that is not one is named, since a misspelling is the usual cause.
    const auto notAKey = [&](std::string_view form) {
        // needs() returns a Parsed that holds its string, which is taken out here to be extended.
        return std::get<std::string>(needs(name, form)) + ", and \"" + std::string(words.argument(0))
            + "\" is none";
    };
    if (name == "key") {
        if (words.arguments() != 1)
            return needs("key", keyForm);
        const auto chord = keyChord(words.argument(0));
        if (!chord)
            return notAKey(keyForm);
        return DriveAction::Key { *chord };
    }
    if (name == "hold") {
        const auto form = std::string(keyForm) + ", then SECONDS from 0 to 86400";
        // The count is tested before the word is read, so a missing argument gives the usage
        // message instead of an exception. The other requests with this conditional do the same.
        const auto seconds = words.arguments() == 2 ? words.duration(1) : std::nullopt;
        if (!seconds)
            return needs("hold", form);
        // Looked up after the duration, so a line with both wrong is told the general form, not
        // that the key is unknown.
        const auto chord = keyChord(words.argument(0));
        if (!chord)
            return notAKey(form);
        return DriveAction::Hold { *chord, *seconds };
    }
    if (name == "press" || name == "release") {
        if (words.arguments() != 1)
            return needs(name, keyForm);
        const auto chord = keyChord(words.argument(0));
        if (!chord)
            return notAKey(keyForm);
        if (name == "press")
            return DriveAction::Press { *chord };
        return DriveAction::Release { *chord };
    }
    if (name == "elsewhere") {
        if (words.arguments() != 0)
            return needs("elsewhere", "nothing");
        return DriveAction::Elsewhere {};
    }
    if (name == "click")
        return parseClick(words);
    if (name == "scroll")
        return parseScroll(words);
    if (name == "move") {
        const auto to = words.arguments() == 2 ? windowPoint(words, 0) : std::nullopt;
        if (!to)
            return needs("move", "X Y, each from 0 to 8192");
        return DriveAction::Move { *to };
    }
    if (name == "drag") {
        const auto from = words.arguments() == 5 ? windowPoint(words, 0) : std::nullopt;
        const auto to = words.arguments() == 5 ? windowPoint(words, 2) : std::nullopt;
        const auto seconds = words.arguments() == 5 ? words.duration(4) : std::nullopt;
        if (!from || !to || !seconds)
            return needs("drag", "X1 Y1 X2 Y2 SECONDS, each X and Y from 0 to 8192, SECONDS from 0 to 86400");
        return DriveAction::Drag { *from, *to, *seconds };
    }
    // What remains is `window-capture`, which has no test of its own name.
    if (words.arguments() != 1 || !isFileName(words.argument(0)))
        return needs("window-capture", "one NAME of letters, digits, '-', '_' and '.', not starting with '.'");
    return DriveAction::WindowCapture { std::string(words.argument(0)) };
}

// Keep this list in step with parseWindowInput: a name added here without a branch there would be
// read as `window-capture`.
bool isWindowInputName(std::string_view name)
{
    return name == "key" || name == "hold" || name == "press" || name == "release" || name == "elsewhere"
        || name == "click" || name == "scroll" || name == "move" || name == "drag" || name == "window-capture";
}

// A wrong direction or number of words gets the usage text, a bad count a message with its range.
Parsed parseStep(const RequestWords& words)
{
    const auto usage = needs("step", "forward|backward [COUNT]");
    if (words.arguments() < 1 || words.arguments() > 2)
        return usage;
    const auto direction = words.argument(0);
    if (direction != "forward" && direction != "backward")
        return usage;
    // Without a COUNT the struct's default count stands.
    DriveAction::Step step { .forward = direction == "forward" };
    if (words.arguments() == 2) {
        const auto count = wholeNumber(words.argument(1), 1, largestStepCount);
        if (!count)
            return std::string("step COUNT is a whole number from 1 to ") + std::to_string(largestStepCount);
        step.count = *count;
    }
    return step;
}

Parsed parseSeek(const RequestWords& words)
{
    // The policy has to be written out; there is no default between exact and keyframe.
    const auto usage = needs("seek", "SECONDS exact|keyframe");
    if (words.arguments() != 2)
        return usage;
    // Times before the start or past the end are the player's to hold to the media.
    const auto to = words.number(0, -std::numeric_limits<double>::max());
    const auto policy = words.argument(1);
    if (!to || (policy != "exact" && policy != "keyframe"))
        return usage;
    return DriveAction::Seek { .to = *to, .exact = policy == "exact" };
}

// One target that cannot be read refuses the whole request, so a scrub is never shortened
// silently.
Parsed parseScrub(const RequestWords& words)
{
    if (words.arguments() < 1)
        return needs("scrub", "one or more SECONDS");
    DriveAction::Scrub scrub;
    for (std::size_t index = 0; index < words.arguments(); ++index) {
        // The lowest finite double as the bound lets negative times through, as in parseSeek.
        const auto target = words.number(index, -std::numeric_limits<double>::max());
        if (!target)
            return needs("scrub", "one or more SECONDS");
        scrub.targets.push_back(*target);
    }
    return scrub;
}

// Names handled by parseWindowTracks, whose final part takes the one its branches leave,
// `remember`.
bool isWindowTrackName(std::string_view name)
{
    return name == "menu" || name == "attach" || name == "detach" || name == "remember";
}

Parsed parseWindowTracks(const RequestWords& words)
{
    const auto name = words.name();
    // True when the word exists and is an absolute path. A relative one is refused, so the result
    // does not hang on the working directory.
    const auto rooted = [&](std::size_t index) {
        return words.arguments() > index && std::filesystem::path(words.argument(index)).is_absolute();
    };
    if (name == "menu") {
        // The title is a single word, passed on unchecked; only NAME is held to the file name
        // rule.
        if (words.arguments() != 2 || !isFileName(words.argument(1)))
            return needs("menu", "TITLE NAME, NAME of letters, digits, '-', '_' and '.', not starting with '.'");
        return DriveAction::Menu { std::string(words.argument(0)), std::string(words.argument(1)) };
    }
    if (name == "attach") {
        if (words.arguments() != 1 || !rooted(0))
            return needs("attach", "one FILE, a path from the root");
        return DriveAction::Attach { std::filesystem::path(words.argument(0)) };
    }
    if (name == "detach") {
        if (words.arguments() != 0)
            return std::string("detach takes nothing after it");
        return DriveAction::Detach {};
    }
    const auto id = words.arguments() == 3 ? wholeNumber(words.argument(2), 1, largestTrackID) : std::nullopt;
    if (!rooted(0) || words.argument(1) != "audio" || !id)
        return needs("remember", "FILE audio ID, FILE a path from the root");
    return DriveAction::Remember { std::filesystem::path(words.argument(0)), *id };
}

// Window requests are recognised before their arguments are read, so outside window mode the
// message speaks of --window even when the arguments are wrong too.
Parsed parseAction(const RequestWords& words, DriveMode mode)
{
    const auto name = words.name();
    if (isWindowTrackName(name)) {
        if (mode != DriveMode::window)
            return std::string(name) + " is the program window's own: it needs --window";
        return parseWindowTracks(words);
    }
    if (isWindowInputName(name)) {
        if (mode != DriveMode::window)
            return std::string(name) + " is real input to the player window: it needs --window";
        return parseWindowInput(words);
    }
    if (name == "open") {
        if (mode != DriveMode::window)
            return "open is the program window's own opening: it needs --window";
        if (words.arguments() != 1 || !std::filesystem::path(words.argument(0)).is_absolute())
            return needs("open", "one FILE, a path from the root");
        return DriveAction::Open { std::filesystem::path(words.argument(0)) };
    }
    if (name == "close") {
        if (mode != DriveMode::window)
            return "close is the program window's own closing: it needs --window";
        if (words.arguments() != 0)
            return "close takes nothing after it";
        return DriveAction::Close {};
    }
    // For requests without arguments: returns the given action, or an error if any word follows
    // the name.
    const auto alone = [&](DriveAction::Value action) -> Parsed {
        if (words.arguments() != 0)
            return std::string(name) + " takes nothing after it";
        return action;
    };
    if (name == "play")
        return alone(DriveAction::Play {});
    if (name == "pause")
        return alone(DriveAction::Pause {});
    if (name == "toggle")
        return alone(DriveAction::Toggle {});
    if (name == "settle")
        return alone(DriveAction::Settle {});
    if (name == "wait") {
        const auto seconds = words.arguments() == 1 ? words.duration(0) : std::nullopt;
        if (!seconds)
            return needs("wait", "SECONDS from 0 to 86400");
        return DriveAction::Wait { *seconds };
    }
    if (name == "step")
        return parseStep(words);
    if (name == "seek")
        return parseSeek(words);
    if (name == "scrub")
        return parseScrub(words);
    if (name == "track") {
        // The rate has no lower bound here, unlike that of `speed`, which must be above 0.
        const auto rate = words.arguments() == 2 ? DecimalText::number(words.argument(0)) : std::nullopt;
        const auto seconds = words.arguments() == 2 ? words.duration(1) : std::nullopt;
        if (!rate || !seconds)
            return needs("track", "RATE SECONDS, SECONDS from 0 to 86400");
        return DriveAction::Track { .rate = *rate, .seconds = *seconds };
    }
    if (name == "speed") {
        // The final false makes the bound exclusive, so a speed of 0 is refused.
        const auto rate = words.arguments() == 1 ? words.number(0, 0, false) : std::nullopt;
        if (!rate)
            return needs("speed", "a RATE above 0");
        return DriveAction::Speed { *rate };
    }
    if (name == "capture") {
        if (words.arguments() != 1 || !isFileName(words.argument(0)))
            return needs("capture", "one NAME of letters, digits, '-', '_' and '.', not starting with '.'");
        return DriveAction::Capture { std::string(words.argument(0)) };
    }
    if (name == "resize") {
        const auto width = words.arguments() == 1 ? wholeNumber(words.argument(0), smallestViewSide, largestViewSide)
                                                  : std::nullopt;
        // Only a width is taken; the request carries no height.
        if (!width)
            return needs("resize", "a WIDTH, a whole number from 16 to 8192");
        return DriveAction::Resize { *width };
    }
    if (name == "subtitle") {
        const auto id = words.arguments() == 1 ? wholeNumber(words.argument(0), 1, largestTrackID) : std::nullopt;
        if (!id)
            return needs("subtitle", "a track ID, a whole number from 1 to " + std::to_string(largestTrackID));
        return DriveAction::Subtitle { *id };
    }
    if (name == "subtitles") {
        // With the wrong number of words this is an empty view, which matches neither word and so
        // leads to the usage message.
        const auto shown = words.arguments() == 1 ? words.argument(0) : std::string_view();
        if (shown != "show" && shown != "hide")
            return needs("subtitles", "show|hide");
        return DriveAction::Subtitles { shown == "show" };
    }
    if (name == "lift") {
        const auto offset = words.arguments() == 1 ? words.number(0, 0) : std::nullopt;
        // Written as a negated comparison, the test would refuse a NaN as well, which a plain '>'
        // lets through.
        if (!offset || !(*offset <= largestLift))
            return needs("lift", "LINES from 0 to 720");
        return DriveAction::Lift { *offset };
    }
    return "unknown request \"" + std::string(name) + "\"";
}

} // namespace

// Stops at the first faulty line and returns only that error; the requests read before it are
// dropped.
std::variant<DriveScript, DriveScriptError> DriveScript::parse(std::string_view text, DriveMode mode)
{
    DriveScript script;
    int line = 0;
    std::size_t start = 0;
    // The bound includes text.size(), so empty text still makes one turn. After the last line
    // `start` is set past it to end the loop: for "play\n" it goes from 0 to 5, reads an empty
    // second line, then becomes 6.
    while (start <= text.size()) {
        const auto end = text.find('\n', start);
        auto content = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? text.size() + 1 : end + 1;
        // Counted before blank and comment lines are skipped, so the numbers match those an editor
        // shows.
        ++line;
        // A '#' starts a comment wherever it stands, even within a word, so no argument can
        // contain one.
        content = trimmed(content.substr(0, content.find('#')));
        if (content.empty())
            continue;
        // The content is not blank here, so there is at least one word, as RequestWords requires.
        const RequestWords requestWords(words(content));
        if (requestWords.name() == "size") {
            // Only requests count as earlier, so `size` may follow comments, and a second `size`
            // before any request replaces the first.
            if (!script.requests.empty())
                return DriveScriptError { line, "size comes before the first request" };
            const auto width = requestWords.arguments() == 2
                ? wholeNumber(requestWords.argument(0), smallestViewSide, largestViewSide)
                : std::nullopt;
            const auto height = requestWords.arguments() == 2
                ? wholeNumber(requestWords.argument(1), smallestViewSide, largestViewSide)
                : std::nullopt;
            if (!width || !height)
                return DriveScriptError { line, "size takes W H, each a whole number from 16 to 8192" };
            script.width = *width;
            script.height = *height;
            // Records that the script chose the size, which the numbers alone would not show if
            // they equalled the defaults.
            script.sizeGiven = true;
            continue;
        }
        auto parsed = parseAction(requestWords, mode);
        if (auto* message = std::get_if<std::string>(&parsed))
            return DriveScriptError { line, std::move(*message) };
        // The line is copied because `content` is a view into the caller's text, which the script
        // may outlive.
        script.requests.push_back({ line, std::string(content), std::get<DriveAction::Value>(std::move(parsed)) });
    }
    return script;
}

} // namespace orvan::tools
