/*
 * Runs one trace file through reading, checking and summarizing, and turns the outcome into an
 * exit code. Failures and the cut-line warning go to err, while the report goes to out. Each
 * failed read returns before the checker runs, so a report is printed only for records that were
 * read.
 */
#include "Diagnostics/Analysis/TraceCheck/PlaybackTraceCheckCommand.hpp"

#include "Diagnostics/Analysis/Checks/PlaybackTraceInvariantChecker.hpp"
#include "Diagnostics/Analysis/Ownership/PlaybackTraceOwnershipSummarizer.hpp"
#include "Diagnostics/Analysis/TraceCheck/PlaybackTraceFileReader.hpp"
#include "Diagnostics/Analysis/TraceCheck/PlaybackTraceReportText.hpp"
#include "Shared/PrintableText.hpp"

namespace orvan::PlaybackTraceCheckCommand {
namespace {

constexpr std::string_view programName = "orvan-trace-check";

} // namespace

int run(std::span<const std::string> arguments, std::ostream& out, std::ostream& err)
{
    if (arguments.size() != 1) {
        err << "usage: " << programName << " FILE.jsonl\n";
        return exitUnusable;
    }
    // Escaped for messages only; the file is opened by the argument as given.
    const std::string path = printableText(arguments.front());
    const auto result = PlaybackTraceFileReader::read(std::filesystem::path(arguments.front()));
    if (const auto* unreadable = std::get_if<PlaybackTraceFileReader::Unreadable>(&result)) {
        err << programName << ": cannot read " << path << ": " << unreadable->reason << '\n';
        return exitUnusable;
    }
    if (const auto* bad = std::get_if<PlaybackTraceFileReader::NotARecord>(&result)) {
        err << programName << ": " << path << ": line " << bad->lineNumber << " is not a trace record\n";
        return exitUnusable;
    }
    if (const auto* tooLong = std::get_if<PlaybackTraceFileReader::LineTooLong>(&result)) {
        err << programName << ": " << path << ": line " << tooLong->lineNumber << " is too long\n";
        return exitUnusable;
    }
    const auto* cut = std::get_if<PlaybackTraceFileReader::CutShort>(&result);
    if (cut)
        err << programName << ": warning: " << path << ": line " << cut->lineNumber
            << " is cut short (the trace ends inside it); the lines before it are judged\n";
    // The earlier returns leave just two alternatives, so std::get cannot throw here. Both
    // branches are lvalues inside result, so the records are not copied.
    const auto& records = cut ? cut->records : std::get<std::vector<PlaybackTraceRecord>>(result);
    const auto report = PlaybackTraceInvariantChecker::check(records);
    out << path << ": " << records.size() << " records\n"
        << PlaybackTraceReportText::render(report, PlaybackTraceOwnershipSummarizer::summarize(records));
    // Issues alone decide the code: a cut trace whose complete lines raise no issue still exits
    // with exitClean.
    return report.issues.empty() ? exitClean : exitIssues;
}

} // namespace orvan::PlaybackTraceCheckCommand
