/*
 * Checks when a reading, a frame step or a seek counts as proof of the frame the decoder rests on.
 * Evidence joins a ticket to what the engine reported, and is refused when the ticket's revision
 * is no longer the domain's current one. A settled load starts from a playback observation, a step
 * from its receipt and stop position, and a seek from its settlement, whose evidence a seek result
 * then carries. Results and evidence consult the ticket again when asked, so what held earlier
 * stops holding once the domain moves on.
 */
#include "NonNumberValues.hpp"
#include "Playback/Engine/Commands/Receipts/MPVCommandBoundaryReceipt.hpp"
#include "Playback/Engine/Commands/Receipts/MPVNativeCommandBoundary.hpp"
#include "Playback/Engine/Commands/Receipts/MPVNativeStepReceipt.hpp"
#include "Playback/Engine/Commands/Seeking/MPVSeekResult.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/Engine/Decoder/MPVDecoderFrameEvidence.hpp"
#include "Playback/Engine/Readings/MPVPlaybackObservation.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <ostream>
#include <string>

namespace orvan {
namespace {

using Direction = KeyboardNavigationDirection;
using test::infinity;
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// The domain gets a handle callback that does nothing, so these tests need no engine and can build
// boundaries with a null client.
class DecoderFrameEvidence : public ::testing::Test {
protected:
    // Begins a command without an owner, which moves the revision: tickets and readings taken
    // earlier go stale, so a test takes one and reuses it.
    MPVDecoderTicket currentTicket()
    {
        return domain->queue().sync([&] { return domain->begin(nullptr); });
    }

    void retainLostBoundary()
    {
        auto boundary = std::make_shared<MPVNativeCommandBoundary>(nullptr, 1, true, false);
        boundary->observe(MPVCommandBoundaryReceipt::Event::of(MPVCommandBoundaryReceipt::Event::Kind::evidenceLost));
        domain->queue().sync([&] { domain->retainUnresolved(boundary); });
    }

    // A paused, settled reading with its decoder configuration current.
    MPVPlaybackObservation settledReading()
    {
        // Reads the revision without advancing it, so the configuration matches the domain until
        // something else moves it.
        const auto revision = domain->observationRevision();
        return MPVPlaybackObservation {
            .values = { { "pause", true }, { "seeking", false }, { "time-pos", 4.2 }, { "speed", 1.0 } },
            .positionObservedAt = 100,
            .decoderConfiguration = MPVDecoderConfigurationObservation { "auto-safe", domain, revision },
        };
    }

    std::shared_ptr<MPVDecoderExecutionDomain> domain = MPVDecoderExecutionDomain::create([](mpv_handle*) {});
};

// One way to spoil a settled reading: the change either edits the reading or moves the domain on
// behind it.
struct SettledLoadCase {
    const char* name;
    std::function<void(MPVPlaybackObservation&, MPVDecoderExecutionDomain&)> change;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the type's namespace.
// Without it a failure would print the case as raw bytes.
void PrintTo(const SettledLoadCase& entry, std::ostream* out) { *out << entry.name; }

class SettledLoadEvidence : public DecoderFrameEvidence, public ::testing::WithParamInterface<SettledLoadCase> { };

TEST_F(DecoderFrameEvidence, SettledLoadCarriesTheReadingsRevisionAndConfiguration)
{
    const auto reading = settledReading();
    const auto evidence = MPVDecoderFrameEvidence::settledLoad(reading);
    ASSERT_TRUE(evidence.has_value());
    // The expected ticket is built by hand, because currentTicket() would move the revision away
    // from the one in the reading.
    EXPECT_EQ(*evidence, (MPVDecoderFrameEvidence {
                             .ticket = MPVDecoderTicket(domain, domain->observationRevision()),
                             .commandID = 0,
                             .command = MPVDecoderFrameEvidence::MediaLoad { "auto-safe", 1.0 },
                             .paused = true,
                             .settledEnginePosition = 4.2,
                         }));
    // A load has no requested time, so its target is the settled position, 4.2.
    EXPECT_EQ(evidence->target(), 4.2);
    EXPECT_FALSE(evidence->accurate());
    EXPECT_TRUE(evidence->permitsCapture());

    auto withoutSpeed = reading;
    // An integer 1 is not taken as a speed. The evidence is still given with its speed left empty,
    // whereas a missing pause flag or position refuses it altogether.
    withoutSpeed.values.insert_or_assign("speed", std::int64_t(1));
    EXPECT_EQ(std::get<MPVDecoderFrameEvidence::MediaLoad>(MPVDecoderFrameEvidence::settledLoad(withoutSpeed)->command).speed,
        std::nullopt);
}

TEST_P(SettledLoadEvidence, RefusesReadingsThatDoNotProveARestingDecoder)
{
    auto reading = settledReading();
    // The reading is taken first, so RevisionMoved leaves its recorded revision one behind the
    // domain's.
    GetParam().change(reading, *domain);
    EXPECT_EQ(MPVDecoderFrameEvidence::settledLoad(reading), std::nullopt);
}

// A missing or wrongly typed value refuses just as a contrary one does: pause must be the flag
// true, seeking must be present and false, and the position must be a finite number.
INSTANTIATE_TEST_SUITE_P(Refusals, SettledLoadEvidence,
    ::testing::Values(
        SettledLoadCase { "Seeking", [](auto& r, auto&) { r.values.insert_or_assign("seeking", true); } },
        SettledLoadCase { "SeekingUnknown", [](auto& r, auto&) { r.values.erase("seeking"); } },
        SettledLoadCase { "Playing", [](auto& r, auto&) { r.values.insert_or_assign("pause", false); } },
        SettledLoadCase { "PauseMissing", [](auto& r, auto&) { r.values.erase("pause"); } },
        SettledLoadCase { "PauseNotAFlag", [](auto& r, auto&) { r.values.insert_or_assign("pause", std::int64_t(1)); } },
        SettledLoadCase { "PositionInfinite", [](auto& r, auto&) { r.values.insert_or_assign("time-pos", infinity); } },
        SettledLoadCase { "PositionNaN", [](auto& r, auto&) { r.values.insert_or_assign("time-pos", notANumber); } },
        SettledLoadCase { "PositionMissing", [](auto& r, auto&) { r.values.erase("time-pos"); } },
        SettledLoadCase { "NoConfiguration", [](auto& r, auto&) { r.decoderConfiguration.reset(); } },
        SettledLoadCase { "RevisionMoved", [](auto&, auto& d) { d.invalidate(); } },
        SettledLoadCase { "PredecessorRetained",
            [](auto&, auto& d) {
                // The null client is enough because the domain's handle callback ignores it.
                // Retaining the boundary also advances the revision, so this reading falls behind
                // as well.
                auto boundary = std::make_shared<MPVNativeCommandBoundary>(nullptr, 1, true, false);
                boundary->observe(MPVCommandBoundaryReceipt::Event::of(MPVCommandBoundaryReceipt::Event::Kind::evidenceLost));
                d.queue().sync([&] { d.retainUnresolved(boundary); });
            } }),
    [](const auto& info) { return std::string(info.param.name); });

// The stop is where the engine came to rest; the test body fixes the origin at 2.0.
struct StepCase {
    const char* name;
    Direction direction;
    double stop;
    bool proves;
};

void PrintTo(const StepCase& entry, std::ostream* out) { *out << entry.name; }

class StoppedStepEvidence : public DecoderFrameEvidence, public ::testing::WithParamInterface<StepCase> { };

TEST_P(StoppedStepEvidence, OnlyAStopBeyondTheOriginProvesTheStep)
{
    const auto& entry = GetParam();
    const MPVNativeStepReceipt receipt { currentTicket(), 77, 2.0, entry.direction, std::nullopt, std::nullopt };
    const auto evidence = receipt.stoppedFrameEvidence(entry.stop);
    // Has to be an ASSERT: it ends the test on a mismatch, and the return below ends the expected
    // refusals, so the dereference is reached only with evidence present.
    ASSERT_EQ(evidence.has_value(), entry.proves);
    if (!evidence)
        return;
    EXPECT_EQ(*evidence, (MPVDecoderFrameEvidence {
                             .ticket = receipt.ticket,
                             .commandID = 77,
                             .command = MPVDecoderFrameEvidence::NativeFrameStep { 2.0, entry.direction },
                             .paused = true,
                             .settledEnginePosition = entry.stop,
                         }));
    EXPECT_TRUE(evidence->isNativeFrameStep());
    EXPECT_FALSE(evidence->accurate());
    // A step names no time of its own, so its target is where it stopped, such as 2.04, and not
    // the origin 2.0.
    EXPECT_EQ(evidence->target(), entry.stop);
}

// The stop must lie past 2.0 in the step's direction by more than a tolerance. 2.0 + 1e-10 is a
// larger double than 2.0, so a plain comparison would accept it, and infinity too, which is why
// both have a case.
INSTANTIATE_TEST_SUITE_P(Stops, StoppedStepEvidence,
    ::testing::Values(StepCase { "ForwardAhead", Direction::forward, 2.04, true },
        StepCase { "BackwardBehind", Direction::backward, 1.96, true },
        StepCase { "ForwardWithinTolerance", Direction::forward, 2.0 + 1e-10, false },
        StepCase { "BackwardStoppedAhead", Direction::backward, 2.04, false },
        StepCase { "ForwardStoppedBehind", Direction::forward, 1.96, false },
        StepCase { "NotANumber", Direction::forward, notANumber, false },
        StepCase { "Infinite", Direction::forward, infinity, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DecoderFrameEvidence, StaleTicketsProveNothing)
{
    const auto ticket = currentTicket();
    const MPVNativeStepReceipt receipt { ticket, 1, 2.0, Direction::forward, std::nullopt, std::nullopt };
    MPVSeekSettlement settled { MPVSeekSettlement::Pipeline::restarted, true };
    // Built while the ticket is current, so the same call with the same arguments can be repeated
    // after the invalidation, leaving the revision as the sole difference.
    const auto seekEvidence = settled.evidence(ticket, 5.0, true, true, 3, 5.0);
    ASSERT_TRUE(seekEvidence.has_value());
    const auto result = MPVSeekResult::settled(*seekEvidence);
    EXPECT_TRUE(result.completed());
    EXPECT_TRUE(seekEvidence->permitsCapture());

    // One step of the revision is enough to withdraw the receipt, the settlement, the result and
    // the evidence together, since they share this ticket.
    domain->invalidate();

    EXPECT_EQ(receipt.stoppedFrameEvidence(2.04), std::nullopt);
    EXPECT_EQ(settled.evidence(ticket, 5.0, true, true, 3, 5.0), std::nullopt);
    EXPECT_FALSE(result.completed());
    EXPECT_EQ(result.evidence(), std::nullopt);
    EXPECT_TRUE(result.payload().has_value()) << "the carried evidence stays, only unproven";
    EXPECT_FALSE(seekEvidence->permitsCapture());
}

TEST_F(DecoderFrameEvidence, SeekEvidenceNeedsACompleteSettlementAndAPausedCapture)
{
    const auto ticket = currentTicket();
    // Differs from the settled case below in its pipeline state, and that alone refuses evidence
    // although the ticket is current and a position is given.
    MPVSeekSettlement seeking { MPVSeekSettlement::Pipeline::seeking, true };
    EXPECT_EQ(seeking.evidence(ticket, 5.0, true, true, 3, 5.0), std::nullopt);

    MPVSeekSettlement settled { MPVSeekSettlement::Pipeline::restarted, true };
    // Evidence and capture are separate questions: with both flags false and no position the seek
    // is still proven, but no capture is permitted.
    const auto playing = settled.evidence(ticket, 5.0, false, false, 3, std::nullopt);
    ASSERT_TRUE(playing.has_value());
    EXPECT_FALSE(playing->permitsCapture());
    EXPECT_EQ(playing->target(), 5.0) << "a seek's target is its own, even without a position";
    EXPECT_FALSE(playing->accurate());
    EXPECT_FALSE(MPVSeekResult::failed().completed());
    EXPECT_EQ(MPVSeekResult::failed().evidence(), std::nullopt);
    // The ticket is still current here, so the result hands back the evidence it was given,
    // unchanged.
    EXPECT_EQ(MPVSeekResult::confirmedScrubGoal(*playing).evidence(), playing);
}

} // namespace
} // namespace orvan
