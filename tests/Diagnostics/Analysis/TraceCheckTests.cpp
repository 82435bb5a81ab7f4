/*
 * Tests the trace check from its parts up to the finished program: number text, line reader,
 * report text, command and installed tool. The reader turns lines into records or says which line
 * stopped it, and the command turns the result into a report and an exit code. One table of
 * fixtures runs through both the command and the real process, so the two must agree. The later
 * tests write damaged, crafted or endless input to temporary places and expect the tool to answer
 * within a time limit.
 */
#include "Diagnostics/Analysis/PlaybackTraceNumberText.hpp"
#include "Diagnostics/Analysis/TraceCheck/PlaybackTraceCheckCommand.hpp"
#include "Diagnostics/Analysis/TraceCheck/PlaybackTraceFileReader.hpp"
#include "Diagnostics/Analysis/TraceCheck/PlaybackTraceReportText.hpp"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

namespace orvan {
namespace {

namespace Reader = PlaybackTraceFileReader;
using PlaybackTraceNumberText::decimal;

// The directory comes in as a macro from the build, so the tests don't depend on where they are
// started.
const std::string fixtures = ORVAN_TRACE_FIXTURES;

// The smallest line these tests use as a valid record. Only the sequence varies.
std::string minimalLine(int sequence)
{
    return R"({"category":"render","monotonicTime":0,"name":"render.draw","payload":{},"schema":1,"sessionID":"s","sequence":)"
        + std::to_string(sequence) + "}";
}

TEST(TraceCheck, NumbersReadBackExactlyAndWholeNumbersKeepAFraction)
{
    // The text is the shortest that reads back to the same value, which is why 0.1 + 0.2 shows all
    // its digits and 10.45 stays short. Whole numbers get a ".0" to stay apart from integers, but
    // a text with an exponent is left as it is.
    const std::pair<double, const char*> cases[] = {
        { 12.0, "12.0" },
        { 10.45, "10.45" },
        { 18.5, "18.5" },
        { 0.1 + 0.2, "0.30000000000000004" },
        { -4.0, "-4.0" },
        { 1e21, "1e+21" },
        { 0.0, "0.0" },
        { std::numeric_limits<double>::infinity(), "inf" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(decimal(value), text);
    // The largest 64-bit value has no exact double, so it would come out changed if it went
    // through the floating-point path.
    EXPECT_EQ(decimal(std::uint64_t { 18446744073709551615u }), "18446744073709551615");
}

TEST(TraceCheck, ReaderPassesOverUserMarksAndNamesTheFirstLineThatIsNotARecord)
{
    // Marks and records are accepted with either kind of line ending.
    std::istringstream good(minimalLine(1) + "\nUSER_MARK\n" + minimalLine(2) + "\r\nUSER_MARK\r\n");
    const auto records = std::get<std::vector<PlaybackTraceRecord>>(Reader::read(good));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].sequence, 2u);

    const std::pair<std::string, std::size_t> bad[] = {
        { minimalLine(1) + "\n\n" + minimalLine(2), 2 },
        { std::string("USER_MARK\n") + minimalLine(1) + "\n" + R"({"category":"nowhere"})" + "\n", 3 },
        { "user_mark\n", 1 },
        { minimalLine(1) + "\n[1]\n", 2 },
        // A NUL ends nothing: the junk after it belongs to the line.
        { minimalLine(1) + std::string(1, '\0') + "junk\n" + minimalLine(2), 1 },
        { minimalLine(1) + "\n" + std::string(1, '\0') + minimalLine(2) + "\n", 2 },
    };
    for (const auto& [text, line] : bad) {
        std::istringstream stream(text);
        EXPECT_EQ(Reader::read(stream), Reader::Result(Reader::NotARecord { line })) << text;
    }
    // An empty input is a trace without records, not an error.
    std::istringstream empty("");
    EXPECT_TRUE(std::get<std::vector<PlaybackTraceRecord>>(Reader::read(empty)).empty());
}

// A program that ends while it writes leaves its last line cut short: the
// lines before it are still its session. Only the last line may be cut.
TEST(TraceCheck, ReaderKeepsTheCompleteLinesOfATraceCutShort)
{
    // The first 40 characters end inside the object, so this can't be parsed as a record.
    const std::string cutRecord = minimalLine(3).substr(0, 40);
    std::istringstream cut(minimalLine(1) + "\nUSER_MARK\n" + minimalLine(2) + "\n" + cutRecord);
    const auto read = Reader::read(cut);
    ASSERT_TRUE(std::holds_alternative<Reader::CutShort>(read));
    EXPECT_EQ(std::get<Reader::CutShort>(read).lineNumber, 4u);
    EXPECT_EQ(std::get<Reader::CutShort>(read).records.size(), 2u);

    // A missing final line break alone is no cut: the last line is a whole record and is kept.
    // Once a line break follows the fragment, the line was finished and is simply not a record.
    std::istringstream complete(minimalLine(1) + "\n" + minimalLine(2));
    EXPECT_EQ(std::get<std::vector<PlaybackTraceRecord>>(Reader::read(complete)).size(), 2u);
    std::istringstream endedLine(minimalLine(1) + "\n" + cutRecord + "\n");
    EXPECT_EQ(Reader::read(endedLine), Reader::Result(Reader::NotARecord { 2 }));
    std::istringstream middle(minimalLine(1) + "\n" + cutRecord + "\n" + minimalLine(2) + "\n");
    EXPECT_EQ(Reader::read(middle), Reader::Result(Reader::NotARecord { 2 }));
}

TEST(TraceCheck, ReaderStopsAtALineLongerThanTheCap)
{
    // The cap is inclusive. A line of exactly that length is read and fails as a record, and one
    // more byte makes it too long, even on a last line without a line break that could otherwise
    // pass for cut short.
    const std::string atCap(Reader::maximumLineBytes, 'x');
    std::istringstream longest(minimalLine(1) + "\n" + atCap + "\n");
    EXPECT_EQ(Reader::read(longest), Reader::Result(Reader::NotARecord { 2 }));
    std::istringstream tooLong(minimalLine(1) + "\n" + atCap + "x");
    EXPECT_EQ(Reader::read(tooLong), Reader::Result(Reader::LineTooLong { 2 }));
}

TEST(TraceCheck, ReaderReportsFilesItCannotRead)
{
    // The explicit path selects the overload that opens a file. A directory exists but holds no
    // lines to read, so it gets the same answer as a missing file.
    EXPECT_TRUE(std::holds_alternative<Reader::Unreadable>(Reader::read(std::filesystem::path(fixtures + "/missing.jsonl"))));
    EXPECT_TRUE(std::holds_alternative<Reader::Unreadable>(Reader::read(std::filesystem::path(fixtures))));
}

TEST(TraceCheck, ReportTextListsIssuesMetricsAndSummary)
{
    PlaybackTraceInvariantReport report;
    report.issues = { { "completion-serial", 4, "Completion serial 10 is not newer than 10." } };
    // The second metric has no operation, so its line has no parentheses. Its values print by key,
    // with n ahead of ok although they are given the other way round.
    report.metrics = { { "forward-step-position", 9, { { "classification", "later" }, { "origin", 12.0 }, { "result", 12.04 } } },
        { "pause-leakage", std::nullopt, { { "drawTime", PlaybackTraceValue::null() }, { "ok", true }, { "n", 2 } } } };
    PlaybackTraceOwnershipSummary summary;
    summary.postCompletionDraws = 3;
    summary.entryHandoffs = { { { "note", "say \"hi\"" } } };
    EXPECT_EQ(PlaybackTraceReportText::render(report, summary),
        "Issues: 1\n"
        "  [4] completion-serial: Completion serial 10 is not newer than 10.\n"
        "Metrics: 2\n"
        "  forward-step-position (operation 9): classification=\"later\" origin=12.0 result=12.04\n"
        "  pause-leakage: drawTime=null n=2 ok=true\n"
        "Ownership summary:\n"
        "  samePositionFirstCandidates: 0\n"
        "  wrongDirectionFirstCandidates: 0\n"
        "  postCompletionPublications: 0\n"
        "  postCompletionDraws: 3\n"
        "  entryHandoffs: 1\n"
        "    note=\"say \\\"hi\\\"\"\n"
        "  exitHandoffs: 0\n");
}

TEST(TraceCheck, ReportTextEscapesControlCharactersFromTheTrace)
{
    PlaybackTraceInvariantReport report;
    report.issues = { { "completion-serial\x1B[2J", 4, "Step \x1B]0;owned\x07" } };
    // The bytes C2 9B are the UTF-8 form of the control character U+009B. The literal is split
    // after them because the digits 31 would otherwise be read as part of the hex escape.
    report.metrics = { { "\x1B]0;owned\x07-step-position", 9, { { "k\x1B", "\xC2\x9B"
                                                                           "31m" } } } };
    const std::string text = PlaybackTraceReportText::render(report, {});
    EXPECT_EQ(text.find('\x1B'), std::string::npos) << text;
    EXPECT_EQ(text.find('\x07'), std::string::npos) << text;
    // Invariant names, messages, metric names, keys and values can all carry text from a trace, so
    // each is checked for escaping.
    EXPECT_NE(text.find("  [4] completion-serial\\x1B[2J: Step \\x1B]0;owned\\x07\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  \\x1B]0;owned\\x07-step-position (operation 9): k\\x1B=\"\\u009B31m\"\n"), std::string::npos)
        << text;
}

struct FixtureCase {
    const char* file;
    int exitCode;
    const char* expectedOut; // a line the report must hold, or what stderr must say
};

// The exit code is 0 for a report without issues, 1 for one with issues and 2 when the trace could
// not be judged.
const FixtureCase fixtureCases[] = {
    { "clean-session.jsonl", 0, "Issues: 0\n" },
    { "forward-rollback.jsonl", 1,
        "  [5] forward-playhead-rollback: Forward navigation displayed 10.45 after 10.5, without a reversing input.\n" },
    { "stalled-app-driven.jsonl", 1,
        "  [6] app-driven-video-stalled: Main surface kept frame 100 while decoding progressing video at 18.5 toward "
        "20.0.\n" },
    { "unreadable-line.jsonl", 2, "line 3 is not a trace record" },
};

TEST(TraceCheck, CommandExitCodesFollowTheReport)
{
    for (const auto& c : fixtureCases) {
        std::ostringstream out;
        std::ostringstream err;
        const std::vector<std::string> arguments { fixtures + "/" + c.file };
        EXPECT_EQ(PlaybackTraceCheckCommand::run(arguments, out, err), c.exitCode) << c.file;
        // Binding the temporary string to a const reference keeps it alive to the end of the loop
        // body.
        const std::string& said = c.exitCode == 2 ? err.str() : out.str();
        EXPECT_NE(said.find(c.expectedOut), std::string::npos) << c.file << ":\n"
                                                               << said;
    }
    std::ostringstream out;
    std::ostringstream err;
    const auto clean = std::vector<std::string> { fixtures + "/clean-session.jsonl" };
    PlaybackTraceCheckCommand::run(clean, out, err);
    EXPECT_NE(out.str().find("9 records\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("  completion-publication-draw (operation 3): completionTime=1.03 drawSequence=6 "
                             "drawTime=1.04 serial=41\n"),
        std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("  entryHandoffs: 1\n    position=1.04 source=\"discrete\"\n"), std::string::npos);
    // Without a path there is nothing to judge, which counts as a failure to run. The streams
    // still hold earlier text, so only the code is compared.
    EXPECT_EQ(PlaybackTraceCheckCommand::run({}, out, err), 2);
}

TEST(TraceCheck, InstalledToolExitsWithTheReportsVerdict)
{
    for (const auto& c : fixtureCases) {
        QProcess tool;
        tool.start(ORVAN_TRACE_CHECK_BINARY, QStringList { QString::fromStdString(fixtures + "/" + c.file) });
        // The limit of 60 s turns a hanging tool into a failed test.
        ASSERT_TRUE(tool.waitForFinished(60000)) << c.file;
        // The exit code means something only after a normal exit, so a crash has to be told apart
        // first.
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit) << c.file;
        EXPECT_EQ(tool.exitCode(), c.exitCode) << c.file;
        const QByteArray said = c.exitCode == 2 ? tool.readAllStandardError() : tool.readAllStandardOutput();
        EXPECT_TRUE(said.contains(c.expectedOut)) << c.file << ":\n"
                                                  << said.toStdString();
    }
    QProcess missing;
    missing.start(ORVAN_TRACE_CHECK_BINARY, QStringList { QString::fromStdString(fixtures + "/missing.jsonl") });
    ASSERT_TRUE(missing.waitForFinished(60000));
    EXPECT_EQ(missing.exitCode(), 2);
}

// Reads the bytes unchanged. A file that can't be opened gives an empty string, which the callers
// catch by checking the size or the text they look for.
std::string fixtureText(const std::string& name)
{
    std::ifstream file(fixtures + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

struct ToolRun {
    // Stays -1 when the tool runs out of time or crashes, a value that none of the expected codes
    // uses.
    int exitCode = -1;
    std::string out;
    std::string err;
};

ToolRun runTool(const QString& path)
{
    QProcess tool;
    tool.start(ORVAN_TRACE_CHECK_BINARY, QStringList { path });
    ToolRun run;
    if (!tool.waitForFinished(60000))
        return run;
    run.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    run.out = tool.readAllStandardOutput().toStdString();
    run.err = tool.readAllStandardError().toStdString();
    return run;
}

// The trace of a program that ended while it wrote: a recorded session cut
// at 100,000 bytes, inside a line.
TEST(TraceCheck, InstalledToolJudgesASessionCutShortWithAWarningNamingTheLine)
{
    const std::string session = fixtureText("recorded-session.jsonl");
    // Guards the index below, and makes sure that there is something to cut off.
    ASSERT_GT(session.size(), 100000u);
    // If the last kept byte were a line break, the file would end between two lines and no line
    // would be cut short.
    ASSERT_NE(session[99999], '\n');
    const auto cutLine = 1 + std::count(session.begin(), session.begin() + 100000, '\n');
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString cut = directory.filePath("cut.jsonl");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // tool opens it.
    std::ofstream(cut.toStdString(), std::ios::binary) << session.substr(0, 100000);

    // The uncut session has to pass first. Otherwise a failure on the cut copy would say nothing
    // about the cut.
    const auto whole = runTool(QString::fromStdString(fixtures + "/recorded-session.jsonl"));
    EXPECT_EQ(whole.exitCode, 0) << whole.out << whole.err;
    const auto run = runTool(cut);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.err.find("warning: " + cut.toStdString() + ": line " + std::to_string(cutLine) + " is cut short"),
        std::string::npos)
        << run.err;
    // Each finished line must be a record for this count to hold, so the recording can't have user
    // marks ahead of the cut.
    EXPECT_NE(run.out.find(": " + std::to_string(cutLine - 1) + " records\n"), std::string::npos) << run.out;
}

// A crafted trace must not drive the terminal: its texts are printed with
// their control characters escaped.
TEST(TraceCheck, InstalledToolPrintsTheTracesControlCharactersEscaped)
{
    std::string session = fixtureText("clean-session.jsonl");
    const std::string direction = R"("direction":"forward")";
    const auto at = session.find(direction);
    ASSERT_NE(at, std::string::npos);
    // The raw string keeps the backslashes, so the file holds JSON escapes and the control
    // characters appear only once the reader decodes them. The direction is a good carrier because
    // it becomes the front of a metric's name in the report.
    session.replace(at, direction.size(), R"("direction":"\u001b]0;owned\u0007\u001b[2J")");
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString crafted = directory.filePath("crafted.jsonl");
    std::ofstream(crafted.toStdString(), std::ios::binary) << session;

    const auto run = runTool(crafted);
    // An unfamiliar direction is not an issue in itself, so the verdict stays 0.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.find('\x1B'), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  \\x1B]0;owned\\x07\\x1B[2J-step-position (operation "), std::string::npos) << run.out;
}

// Neither a FIFO without a writer, nor a device that never ends, nor a file of
// one endless line holds the tool up or fills the memory.
TEST(TraceCheck, InstalledToolRefusesInputWithoutAnEnd)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const std::string fifo = directory.filePath("trace.jsonl").toStdString();
    // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody
    // does here. A tool that just opened it would hang until the time limit.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string digits = directory.filePath("digits.jsonl").toStdString();
    {
        std::ofstream file(digits, std::ios::binary);
        const std::string chunk(1024 * 1024, '7');
        // Runs until the total exceeds the cap, since at exactly the cap one more chunk is still
        // written. The inner block closes the file before the tool reads it.
        for (std::size_t written = 0; written <= Reader::maximumLineBytes; written += chunk.size())
            file << chunk;
    }
    // The FIFO and the device are refused for what they are, before their content matters. The
    // digits are in a regular file, so there the cap has to stop the reading.
    const std::pair<std::string, const char*> cases[] = {
        { fifo, "is not a regular file" },
        { "/dev/zero", "is not a regular file" },
        { digits, "line 1 is too long" },
    };
    for (const auto& [path, said] : cases) {
        QProcess tool;
        tool.start(ORVAN_TRACE_CHECK_BINARY, QStringList { QString::fromStdString(path) });
        ASSERT_TRUE(tool.waitForFinished(60000)) << path;
        EXPECT_EQ(tool.exitCode(), 2) << path;
        EXPECT_TRUE(tool.readAllStandardError().contains(said)) << path;
    }
}

} // namespace
} // namespace orvan
