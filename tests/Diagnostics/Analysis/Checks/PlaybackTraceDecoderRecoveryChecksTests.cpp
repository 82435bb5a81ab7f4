/*
 * Feeds hand-built decoder traces to the recovery check and compares the full issue lists, texts
 * included. Small builders make the timed records of one recovery, and the expected sequences
 * count those records from 1. Time passes only through the stamps in the records, so nothing here
 * waits. The cases follow a recovery through loss, reload request, retirement of the old queue and
 * outcome.
 */
#include "Diagnostics/Analysis/Checks/PlaybackTraceDecoderRecoveryChecks.hpp"

#include "TraceRecordBuilder.hpp"

#include <gtest/gtest.h>

namespace orvan::test {
namespace {

constexpr const char* requestMissing = "Lost native evidence never reached an explicit recovery request.";
constexpr const char* retirementMissing = "Decoder recovery never retired its lost native queue at a media boundary.";
constexpr const char* stalled
    = "Reload retired the native queue but never produced usable acquisition or a terminal outcome.";

// Loss, reload and retirement carry the same identity R, so each case describes a single recovery.
Rec lost(double time)
{
    return std::move(Rec("decoder.evidenceLost").time(time).with("recoveryIdentity", "R"));
}

Rec reload(double time)
{
    return std::move(Rec("decoder.recoveryReloadRequested").time(time).with("decoderCore", "C").with("recoveryIdentity", "R"));
}

Rec retired(double time)
{
    return std::move(Rec("decoder.predecessorRetiredAtMediaBoundary").time(time).with("recoveryIdentity", "R"));
}

// Carries nothing but a time. It moves the trace's clock on, which lets the check notice an
// expired budget.
Rec tick(double time)
{
    return std::move(Rec("state.sample").time(time));
}

TEST(DecoderRecoveryChecks, EachStageOfARecoveryHasItsBudget)
{
    struct Case {
        const char* what;
        Records records;
        std::vector<Issue> issues;
    };
    // A budget is broken only past its limit: with the reload at 101.0, the tick at 102.0 is
    // exactly 1 s in and passes, while 102.1 is reported. The stalled case counts from the reload
    // too, since 102.1 is only 0.6 s after the retirement at 101.5.
    const Case cases[] = {
        { "no reload request within 5 s", numbered({ lost(100.0), tick(104.0), tick(105.5), tick(107.0) }),
            { { "decoder-event-loss-unrecovered", 3, requestMissing } } },
        { "no retirement within 1 s of the request, and the reload is not reported again",
            numbered({ lost(100.0), reload(101.0), tick(102.0), tick(102.1), tick(103.0) }),
            { { "decoder-event-loss-unrecovered", 4, retirementMissing } } },
        { "retired but no outcome", numbered({ lost(100.0), reload(101.0), retired(101.5), tick(102.0), tick(102.1) }),
            { { "decoder-recovery-stalled", 5, stalled } } },
        { "retired and completed",
            numbered({ lost(100.0), reload(101.0), retired(101.5),
                Rec("decoder.recoveryCompleted").time(101.8).with("decoderCore", "C"), tick(103.0) }),
            {} },
        { "trace ends inside the budget", numbered({ lost(100.0), tick(104.0) }), {} },
        { "a repeated reload keeps the first start",
            numbered({ Rec("decoder.recoveryReloadRequested").time(101.0).with("decoderCore", "C"),
                Rec("decoder.recoveryReloadRequested").time(101.8).with("decoderCore", "C"), tick(102.1) }),
            { { "decoder-recovery-stalled", 3, stalled } } },
        { "a new loss replaces the old one", numbered({ lost(100.0), lost(104.0), tick(105.5), tick(109.5) }),
            { { "decoder-event-loss-unrecovered", 4, requestMissing } } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaybackTraceDecoderRecoveryChecks::check(c.records), c.issues) << c.what;
}

TEST(DecoderRecoveryChecks, EmptyTraceHasNoIssues)
{
    EXPECT_TRUE(PlaybackTraceDecoderRecoveryChecks::check({}).empty());
}

} // namespace
} // namespace orvan::test
