/*
 * Builds the report in one string stream: issues, then metrics, then the ownership summary.
 * Metrics and handoffs both print their payloads through values, which formats each entry through
 * value and so through the visitor ValueText. Text from the trace passes through printableText on
 * its way out, so it cannot break the line layout with control characters.
 */
#include "Diagnostics/Analysis/TraceCheck/PlaybackTraceReportText.hpp"

#include "Diagnostics/Analysis/PlaybackTraceNumberText.hpp"
#include "Shared/PrintableText.hpp"

#include <nlohmann/json.hpp>

#include <sstream>

namespace orvan::PlaybackTraceReportText {
namespace {

// Visitor over the storage of a payload value. The separate overloads keep kinds apart in the
// output: the double 12.0 prints as 12.0, the integer 12 as 12, and the text "12" with its quotes.
struct ValueText {
    std::string operator()(const std::string& text) const
    {
        // Messages in payloads come from file names and engine errors; they
        // need not be valid UTF-8, and the report must still print.
        return printableText(nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    std::string operator()(double number) const { return PlaybackTraceNumberText::decimal(number); }
    std::string operator()(std::int64_t integer) const { return std::to_string(integer); }
    std::string operator()(bool flag) const { return flag ? "true" : "false"; }
    std::string operator()(PlaybackTraceValue::Null) const { return "null"; }
};

void renderIssues(std::ostream& out, const std::vector<PlaybackTraceInvariantIssue>& issues)
{
    out << "Issues: " << issues.size() << '\n';
    for (const auto& issue : issues)
        out << "  [" << issue.sequence << "] " << printableText(issue.invariant) << ": " << printableText(issue.message)
            << '\n';
}

void renderMetrics(std::ostream& out, const std::vector<PlaybackTraceMetric>& metrics)
{
    out << "Metrics: " << metrics.size() << '\n';
    for (const auto& metric : metrics) {
        out << "  " << printableText(metric.name);
        // The operation is optional; a metric without one prints its name followed directly by the
        // colon.
        if (metric.operationID)
            out << " (operation " << *metric.operationID << ')';
        out << ": " << values(metric.values) << '\n';
    }
}

// The count is printed even when there are no handoffs, so an empty list shows as 0 rather than as
// a missing line.
void renderHandoffs(std::ostream& out, std::string_view title, const std::vector<PlaybackTracePayload>& handoffs)
{
    out << "  " << title << ": " << handoffs.size() << '\n';
    for (const auto& payload : handoffs)
        out << "    " << values(payload) << '\n';
}

void renderSummary(std::ostream& out, const PlaybackTraceOwnershipSummary& summary)
{
    out << "Ownership summary:\n"
        << "  samePositionFirstCandidates: " << summary.samePositionFirstCandidates << '\n'
        << "  wrongDirectionFirstCandidates: " << summary.wrongDirectionFirstCandidates << '\n'
        << "  postCompletionPublications: " << summary.postCompletionPublications << '\n'
        << "  postCompletionDraws: " << summary.postCompletionDraws << '\n';
    renderHandoffs(out, "entryHandoffs", summary.entryHandoffs);
    renderHandoffs(out, "exitHandoffs", summary.exitHandoffs);
}

} // namespace

std::string value(const PlaybackTraceValue& value)
{
    return std::visit(ValueText {}, value.storage());
}

std::string values(const PlaybackTracePayload& values)
{
    std::string text;
    for (const auto& [key, entry] : values) {
        // Text is non-empty after the first entry even if its key is empty, because the equals
        // sign is always added. The blank therefore goes between entries and never leads: a=1
        // b=true.
        if (!text.empty())
            text += ' ';
        text += printableText(key) + '=' + value(entry);
    }
    return text;
}

std::string render(const PlaybackTraceInvariantReport& report, const PlaybackTraceOwnershipSummary& summary)
{
    std::ostringstream out;
    renderIssues(out, report.issues);
    renderMetrics(out, report.metrics);
    renderSummary(out, summary);
    return out.str();
}

} // namespace orvan::PlaybackTraceReportText
