/*
 * Replays the trace once in sequence order and keeps two sets of open obligations: lost evidence
 * keyed by recovery identity, and reloads keyed by decoder core. A record first applies its event
 * to both sets, then the open entries are judged against that record's time. An entry leaves its
 * map when a closing event arrives or when its issue is raised, so the same entry is not reported
 * twice. Losses are judged before reloads, because a failed loss takes the matching reload with
 * it.
 */
#include "Diagnostics/Analysis/Checks/PlaybackTraceDecoderRecoveryChecks.hpp"

#include "Diagnostics/Analysis/PlaybackTraceAnalysisBudgets.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTracePayloadReading.hpp"

#include <map>
#include <optional>
#include <string>

namespace orvan::PlaybackTraceDecoderRecoveryChecks {
namespace {

namespace Reading = PlaybackTracePayloadReading;
namespace Budgets = PlaybackTraceAnalysisBudgets;
using Issues = std::vector<PlaybackTraceInvariantIssue>;

// While requestedAt is empty the loss waits for a reload request and is timed from beganAt; once
// it is set, the loss waits for retirement and is timed from requestedAt.
struct Loss {
    double beganAt = 0;
    std::optional<double> requestedAt;
};

// An identity is absent when the request named none; such a recovery matches no loss and is judged
// on its own budget alone.
struct Recovery {
    std::optional<std::string> identity;
    double beganAt = 0;
};

class RecoveryRun final {
public:
    // The two readings are independent: a reload request that carries both a core and an identity
    // opens a recovery and also moves the matching loss to its second stage.
    void visit(const PlaybackTraceRecord& record, Issues& issues)
    {
        const double now = record.monotonicTime;
        if (const auto core = Reading::text(record, "decoderCore"))
            coreEvent(record, *core, now);
        if (const auto identity = Reading::text(record, "recoveryIdentity"))
            identityEvent(record, *identity, now);
        // Judging follows the events, so a record that closes an entry is no longer measured
        // against that entry's budget.
        judgeLosses(record.sequence, now, issues);
        judgeRecoveries(record.sequence, now, issues);
    }

private:
    void coreEvent(const PlaybackTraceRecord& record, const std::string& core, double now)
    {
        const auto& name = record.name;
        if (name == "decoder.recoveryReloadRequested") {
            // A repeated request belongs to the recovery already under way;
            // its budget runs from the first.
            recoveries_.try_emplace(core, Recovery { Reading::text(record, "recoveryIdentity"), now });
        } else if (name == "decoder.recoveryCompleted" || name == "decoder.recoveryFailed"
            || name == "decoder.recoveryCancelled") {
            recoveries_.erase(core);
        }
    }

    void identityEvent(const PlaybackTraceRecord& record, const std::string& identity, double now)
    {
        const auto& name = record.name;
        if (name == "decoder.evidenceLost") {
            // A further loss under the same identity replaces the entry: the clock restarts and an
            // earlier request no longer counts for it.
            losses_[identity] = Loss { now, std::nullopt };
        } else if (name == "decoder.recoveryReloadRequested") {
            const auto loss = losses_.find(identity);
            // Only the first request starts the progress budget, and a request whose identity has
            // no open loss changes no loss.
            if (loss != losses_.end() && !loss->second.requestedAt)
                loss->second.requestedAt = now;
        } else if (name == "decoder.predecessorRetiredAtMediaBoundary") {
            losses_.erase(identity);
        }
    }

    void judgeLosses(std::uint64_t sequence, double now, Issues& issues)
    {
        const auto requestBudget = Budgets::decoderRecoveryRequestBudget();
        const auto progressBudget = Budgets::decoderRecoveryProgressBudget();
        for (auto loss = losses_.begin(); loss != losses_.end();) {
            const auto& [identity, state] = *loss;
            std::optional<std::string> message;
            if (!state.requestedAt && Budgets::exceeds(now - state.beganAt, requestBudget))
                message = "Lost native evidence never reached an explicit recovery request.";
            else if (state.requestedAt && Budgets::exceeds(now - *state.requestedAt, progressBudget))
                message = "Decoder recovery never retired its lost native queue at a media boundary.";
            if (!message) {
                ++loss;
                continue;
            }
            issues.push_back({ "decoder-event-loss-unrecovered", sequence, std::move(*message) });
            // The recovery of this loss has failed as a whole; its reload
            // must not be reported a second time as stalled.
            std::erase_if(recoveries_, [&](const auto& entry) { return entry.second.identity == identity; });
            // This must come after the removal above: identity refers to the key inside this map
            // node and would dangle once the node is erased.
            loss = losses_.erase(loss);
        }
    }

    void judgeRecoveries(std::uint64_t sequence, double now, Issues& issues)
    {
        const auto budget = Budgets::decoderRecoveryProgressBudget();
        // The predicate raises the issue as it drops the entry, so a later reload request for the
        // same core opens a new recovery with a full budget.
        std::erase_if(recoveries_, [&](const auto& entry) {
            if (!Budgets::exceeds(now - entry.second.beganAt, budget))
                return false;
            issues.push_back({ "decoder-recovery-stalled", sequence,
                "Reload retired the native queue but never produced usable acquisition or a terminal outcome." });
            return true;
        });
    }

    std::map<std::string, Loss> losses_; // by recovery identity
    std::map<std::string, Recovery> recoveries_; // by decoder core
};

} // namespace

std::vector<PlaybackTraceInvariantIssue> check(std::span<const PlaybackTraceRecord> records)
{
    return checkOrdered(PlaybackTraceRecordOrder::bySequence(records));
}

std::vector<PlaybackTraceInvariantIssue> checkOrdered(const PlaybackTraceRecordOrder::Ordered& records)
{
    Issues issues;
    RecoveryRun run;
    for (const PlaybackTraceRecord* record : records)
        run.visit(*record, issues);
    return issues;
}

} // namespace orvan::PlaybackTraceDecoderRecoveryChecks
