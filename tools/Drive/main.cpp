// orvan-drive [--window] CLIP SCRIPT OUTDIR: plays a clip by a script of
// requests through the playback interface (with --window, through the
// program's player window and real input to it), and judges the trace it
// leaves.
#include "DriveScript.hpp"
#include "DriveSession.hpp"
#include "Policy/AppPolicy.hpp"
#include "Policy/AppPolicyDecoder.hpp"
#include "Shared/PrintableText.hpp"
#include "ToolApplication.hpp"
#include "ToolArguments.hpp"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

namespace {

using orvan::tools::DriveExit;

// One string joined from adjacent literals, so each output line needs its own \n. The help request
// prints it to standard output, a wrong argument count to standard error. The limits it quotes are
// plain text that nothing here computes from, so a changed limit or request has to be edited in by
// hand.
constexpr const char* usage
    = "usage: orvan-drive [--window] [--policy FILE] CLIP SCRIPT OUTDIR\n"
      "Opens CLIP paused in a playback controller with its video in a player window (1280x720\n"
      "unless the script begins with \"size W H\") under the current X display, records a trace\n"
      "session into OUTDIR/trace.jsonl, runs SCRIPT, then judges the trace as orvan-trace-check\n"
      "does.\n"
      "With --window the window is the program's own player window: CLIP opens through it and is\n"
      "brought to rest paused on its first frame, play, pause, toggle, exact seeks, scrubs and\n"
      "tracking go through the window's own operations, and the real input requests below are\n"
      "sent as X events (XTEST), so they pass the window's shortcuts and key filters as a user's\n"
      "keys and pointer do.\n"
      "With --policy the policy document FILE is in force instead of the built-in policy (a\n"
      "document the program would reject is refused).\n"
      "SCRIPT has one request a line; '#' starts a comment, blank lines are skipped:\n"
      "  play | pause | toggle\n"
      "  wait SECONDS                    real time, with the playback running (at most 86400)\n"
      "  settle                          until no transition is in force and, with --window, the\n"
      "                                  strip shows no jump or request on its way (at most 10 s)\n"
      "  step forward|backward [COUNT]   COUNT frame steps, each awaited\n"
      "  seek SECONDS exact|keyframe\n"
      "  scrub SECONDS [SECONDS ...]     one scrub through the targets, 50 ms apart, then ended\n"
      "  track RATE SECONDS              tracking at RATE for SECONDS (at most 86400), then tracking ends\n"
      "  speed RATE\n"
      "  capture NAME                    the frame drawn now, as OUTDIR/NAME.png at the view's size (a\n"
      "                                  link of that name is replaced, never written through)\n"
      "  resize WIDTH                    the window's right edge dragged in 10 steps until the window\n"
      "                                  is WIDTH wide, its height in the video's shape\n"
      "  subtitle ID                     the subtitle track ID chosen\n"
      "  subtitles show|hide\n"
      "  lift LINES                      subtitles lifted by LINES of a picture 720 high (0 to 720)\n"
      "Real input, with --window only; each ends once the window has seen its last event (at most\n"
      "10 s after it was sent); X Y are the window's logical pixels from its top left corner:\n"
      "  key NAME                        a press and release of the X key NAME (a keysym: space,\n"
      "                                  period, 5, Right, d) with '+' modifiers before it (shift,\n"
      "                                  control, alt, super), as in shift+Right or super+d\n"
      "  hold NAME SECONDS               the key held for SECONDS, repeated by the X server's own\n"
      "                                  auto-repeat, then released\n"
      "  press NAME | release NAME       the key pressed and left down, or released; a release goes\n"
      "                                  to whichever window has the keyboard then\n"
      "  elsewhere                       the keyboard given to a second window of the driver's own;\n"
      "                                  the next key, hold or press gives it back\n"
      "  click X Y [COUNT] [right] [apart SECONDS]\n"
      "                                  COUNT clicks (1 to 3; 2 is a double click) of the left\n"
      "                                  button, or of the right one, each SECONDS (0 to 1, 0 by\n"
      "                                  default) after the one before it\n"
      "  scroll X Y up|down|left|right [COUNT] [shift]\n"
      "                                  COUNT notches (1 to 40) of the wheel at the point, 30 ms\n"
      "                                  apart, with Shift held when asked\n"
      "  move X Y                        the pointer moved there\n"
      "  drag X1 Y1 X2 Y2 SECONDS        the left button pressed at X1 Y1, moved to X2 Y2 over\n"
      "                                  SECONDS and let go; both points where the window was when\n"
      "                                  the drag began\n"
      "  window-capture NAME             the whole window as the X server shows it, as\n"
      "                                  OUTDIR/NAME.png at the window's size; capture stays the\n"
      "                                  video view's frame\n"
      "  open FILE                       FILE (a path from the root) opened in place of the one\n"
      "                                  playing, as the window opens a file; ends once the window\n"
      "                                  shows it, or with its alert on standard error, the file\n"
      "                                  shown before playing on\n"
      "  close                           the media closed, as Close Media closes it: the window empty\n"
      "The window's tracks, with --window only:\n"
      "  menu TITLE NAME                 the menu bar's menu TITLE opened by a click on its title, its\n"
      "                                  items added to the line (\"menu\": a checked one after a check\n"
      "                                  mark, a disabled one in brackets), the screen over the window\n"
      "                                  and the menu written as OUTDIR/NAME.png, then closed\n"
      "  attach FILE                     FILE (a path from the root) given to the attach panel through\n"
      "                                  the window's Attach Subtitles command; ends once it is listed\n"
      "  detach                          the window's Detach Subtitles command; ends once no added file\n"
      "                                  is listed\n"
      "  remember FILE audio ID          FILE's saved state set to name audio track ID, for its next open\n"
      "Each request that ended prints one JSON line: {\"line\":N,\"request\":\"...\",\"position\":P,\n"
      "\"paused\":B,\"milliseconds\":M}, with the playback's published position then; a hold's line\n"
      "adds \"repeats\":N, the auto-repeated presses the window saw; with --window each line adds\n"
      "the window's frame, \"window\":[X,Y,W,H], its title, \"title\":\"...\", the text of the\n"
      "strip's precision label, \"precision\" (null while it shows none), and \"tracks\": the\n"
      "selected audio and subtitle ids, whether subtitles show, the subtitle tracks' names in menu\n"
      "order and the status line's text, \"volume\", the playback's volume (0 to 100), \"muted\",\n"
      "and \"volumeIndicator\" (null while hidden, else its frame, the video area, label, mute\n"
      "flag and opacity). Sound\n"
      "goes to no output device,\n"
      "except with --window, where it goes where the program's goes.\n"
      "Exit status:\n"
      "  0  every request ended and the trace has no issue\n"
      "  1  the trace has issues (its report goes to standard error)\n"
      "  2  the arguments are wrong, the policy FILE cannot be read or is rejected, CLIP cannot be played, SCRIPT cannot be read or has an unknown\n"
      "     or malformed line (a key name the X server does not know, or real input without\n"
      "     --window, among them; named by its number), OUTDIR cannot be written or its trace\n"
      "     session cannot be opened (a trace.jsonl that is a link, say; no earlier trace is\n"
      "     judged), or, when it is reached, a point of a real input request lies outside the\n"
      "     window's current rectangle, a key is not on the X server's keyboard or a menu is not\n"
      "     in the window's menu bar (named by the line's number)\n"
      "  3  a request (or the first pause after loading) did not end within 10 s\n";

// Reports and returns in one step, so that main can write "return fail(...)" and end with the
// status for unusable input. It prints but does not exit: a caller that drops the result would run
// on.
int fail(const std::string& message)
{
    // Messages carry file names and parser text taken from the user's input, so the whole message
    // goes through printableText before it reaches the terminal.
    std::cerr << "orvan-drive: " << orvan::printableText(message) << "\n";
    return static_cast<int>(DriveExit::unusable);
}

// The document in force for the whole run; why it is refused, else none.
std::optional<std::string> usePolicyDocument(const std::filesystem::path& file)
{
    std::ifstream stream(file);
    // The overload with an error code makes is_regular_file return false for a missing or
    // unreachable path instead of throwing. The code itself is not read, as one message serves
    // each cause.
    std::error_code failure;
    // An open stream is not proof enough, since on Linux opening a directory for reading can
    // succeed; the second test turns that away. A link to a regular file passes, because the
    // status is that of its target.
    if (!stream || !std::filesystem::is_regular_file(file, failure))
        return "cannot read the policy " + file.string();
    std::stringstream bytes;
    // An empty file inserts no characters, which sets the fail bit of bytes but leaves its string
    // empty. The decoder then gets an empty document and decides on it like any other.
    bytes << stream.rdbuf();
    auto decoded = orvan::AppPolicy::decodeConfiguration(bytes.str());
    // The pointer refers into decoded, so the description has to be copied into the returned
    // message before decoded goes out of scope, as the concatenation does.
    if (const auto* refused = std::get_if<orvan::AppPolicy::DecodeFailure>(&decoded))
        return "the policy " + file.string() + " is refused: " + refused->description;
    // Reached only once decoding has succeeded, so a refused document leaves the configuration in
    // force untouched. std::get would throw on a failure value, hence the return above has to stay
    // ahead of it. The move spares a copy of the decoded configuration.
    orvan::AppPolicy::replaceConfiguration(std::get<orvan::AppPolicy::Configuration>(std::move(decoded)));
    // The sense is the reverse of a success flag: an empty result means the document is now in
    // force, a string means it was refused.
    return std::nullopt;
}

} // namespace

// Works as a row of gates: help, options, argument count, script, clip. Each bad input returns
// through fail before the tool application starts, so nothing has been played by then. Only the
// last statement starts a session, and its status becomes the program's.
int main(int argc, char** argv)
{
    auto arguments = orvan::tools::programArguments(argc, argv);
    // Asked before any option is taken off or counted, so help is given with status 0 even when
    // the other arguments are incomplete.
    if (orvan::tools::asksForHelp(arguments)) {
        std::cout << usage;
        return 0;
    }
    auto mode = orvan::tools::DriveMode::playback;
    // The options are recognised by position, --window before --policy. For "--window --policy P
    // CLIP SCRIPT OUTDIR" this step leaves five arguments and the next leaves three. With the two
    // options swapped, --window is still in the list at the count and the run is refused.
    if (!arguments.empty() && arguments.front() == "--window") {
        mode = orvan::tools::DriveMode::window;
        arguments.erase(arguments.begin());
    }
    // At least two arguments are needed for arguments[1] to exist. A lone --policy is left in
    // place and fails at the count below.
    if (arguments.size() >= 2 && arguments.front() == "--policy") {
        // A value here is the reason for refusal. The policy is put in force before the script is
        // parsed and the session begins, so both run under it; a bad policy is also reported ahead
        // of a wrong argument count.
        if (const auto refused = usePolicyDocument(arguments[1]))
            return fail(*refused);
        arguments.erase(arguments.begin(), arguments.begin() + 2);
    }
    // Counted after the options are gone, so exactly CLIP, SCRIPT and OUTDIR may remain. A
    // misspelt option is not recognised above and stays in the list: "--windw" before the three
    // makes four and ends here.
    if (arguments.size() != 3) {
        // The usage text goes first, so that the reason stands below it as the last line on the
        // screen.
        std::cerr << usage;
        return fail("CLIP, SCRIPT and OUTDIR are needed");
    }
    // The script member is filled in further down, once parsing has succeeded. The clip is kept as
    // typed for now, so that an error message names it as the user wrote it.
    orvan::tools::DriveOptions options { .mode = mode, .clip = arguments[0], .outputDirectory = arguments[2] };
    const std::filesystem::path scriptFile = arguments[1];
    // The whole script is read before the clip is opened, so a bad line
    // fails at once.
    std::ifstream scriptStream(scriptFile);
    std::error_code failure;
    // Same double test as for the policy file: a directory may open as a stream, yet is no script.
    if (!scriptStream || !std::filesystem::is_regular_file(scriptFile, failure))
        return fail("cannot read " + scriptFile.string());
    std::stringstream text;
    text << scriptStream.rdbuf();
    // The parser is given the mode because the real input requests are valid with --window only,
    // so the mode has to be settled by now.
    auto parsed = orvan::tools::DriveScript::parse(text.str(), mode);
    if (const auto* error = std::get_if<orvan::tools::DriveScriptError>(&parsed))
        return fail(scriptFile.string() + ":" + std::to_string(error->line) + ": " + error->message);
    options.script = std::get<orvan::tools::DriveScript>(std::move(parsed));
    // Tests only that the path leads to a regular file; whether the media can be played shows when
    // the session opens it. A directory or a missing path ends here, before an application is set
    // up.
    if (!std::filesystem::is_regular_file(options.clip, failure))
        return fail(options.clip.string() + " cannot be played: it is not a file");
    // A playback opens files by their absolute path only.
    options.clip = std::filesystem::absolute(options.clip, failure);
    // The lambda holds options by reference, which is sound as long as it runs before
    // runToolApplication returns, while main's locals still exist. The cast is needed because
    // DriveExit does not turn into an int by itself.
    return orvan::tools::runToolApplication(argc, argv,
        [&] { return static_cast<int>(orvan::tools::runDriveSession(options, std::cout, std::cerr)); });
}
