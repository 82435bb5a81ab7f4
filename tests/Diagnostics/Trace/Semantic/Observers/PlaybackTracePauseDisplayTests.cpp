/*
 * Feeds playhead records into a trace and checks the playhead.pauseCorrection record derived from
 * them. A pause passes through a fixed sequence: presentations show positions,
 * pauseSettlementBegan opens a generation, pauseSettled closes it with an anchor generation, and
 * the first stablePaused presentation with that anchor triggers the measurement. The helpers build
 * these inputs, mostly for media session "A", and the tests replay them in order, because the same
 * records in another order mean something else.
 */
#include "SemanticTraceTestSupport.hpp"

#include <cmath>

namespace orvan::test {
namespace {

using PlaybackTracePauseDisplay = SemanticTraceTest;

struct PauseInput {
    const char* name;
    PlaybackTraceEvent event;
};

PauseInput presented(double position, bool visible = true, const char* session = "A")
{
    return { "playhead.presented",
        { .position = position, .payload = { { "visible", visible }, { "source", "playing" }, { "mediaSessionID", session } } } };
}
// The anchor is a PlaybackTraceValue rather than a number so that a case can also pass null.
PauseInput stablePaused(double position, PlaybackTraceValue anchor, bool visible = true)
{
    return { "playhead.presented",
        { .position = position,
            .payload = { { "visible", visible }, { "source", "stablePaused" }, { "mediaSessionID", "A" },
                { "anchorGeneration", anchor } } } };
}
PauseInput began(std::uint64_t generation)
{
    return { "playhead.pauseSettlementBegan", { .generationID = generation, .payload = { { "mediaSessionID", "A" } } } };
}
PauseInput cancelled(std::uint64_t generation)
{
    return { "playhead.pauseSettlementCancelled", { .generationID = generation, .payload = { { "mediaSessionID", "A" } } } };
}
// The extra keys come first and the fixed ones are assigned over them, so a caller can't change
// mediaSessionID, pauseSource or direction. Passing {} leaves out anchorGeneration altogether,
// which differs from passing it as null. Position 12.04 and serial 77 reappear on the correction.
PauseInput settled(std::uint64_t generation, PlaybackTracePayload extra = { { "anchorGeneration", 11 } })
{
    extra["mediaSessionID"] = "A";
    extra["pauseSource"] = "user";
    extra["direction"] = "backward"; // the computed direction wins
    return { "playhead.pauseSettled",
        { .generationID = generation, .position = 12.04, .publicationSerial = 77, .payload = std::move(extra) } };
}

TEST_F(PlaybackTracePauseDisplay, SettledPauseIsMeasuredAtItsFirstMatchingPresentation)
{
    const auto null = PlaybackTraceValue::null();
    struct Case {
        const char* name;
        std::vector<PauseInput> inputs;
        std::size_t corrections;
        PlaybackTracePayload expected; // checked keys of the first correction
    };
    // In the first case 12.04 is on screen when the pause begins and 12.08 when it settles; the
    // matching presentation shows 12.04, so the delta from the pause is 12.04 - 12.04 = 0 and the
    // direction is "none". In the anchor case the presentation with anchor 10 is passed over, and
    // 12.02 - 12.10 = -0.08 gives "backward"; the later 12.04 with the same anchor adds no second
    // correction.
    const Case cases[] = {
        { "measured",
            { presented(12.00), presented(12.04), began(3), presented(12.08), settled(3), stablePaused(12.04, 11) }, 1,
            { { "displayedBeforePause", 12.04 }, { "displayedBeforeSettlement", 12.08 },
                { "displayedAfterSettlement", 12.04 }, { "deltaFromPause", 0.0 }, { "signedDelta", 0.0 },
                { "magnitude", 0.0 }, { "direction", "none" }, { "displayedSource", "playing" },
                { "settledPosition", 12.04 }, { "measurementStatus", "measured" }, { "pauseSource", "user" },
                { "mediaSessionID", "A" } } },
        { "hidden after settlement",
            { presented(12.00), began(3), settled(3), stablePaused(12.04, 11, false) }, 1,
            { { "displayedBeforePause", 12.00 }, { "displayedBeforeSettlement", 12.00 },
                { "displayedAfterSettlement", null }, { "deltaFromPause", null }, { "magnitude", null },
                { "direction", null }, { "settlementAdjustment", null }, { "measurementStatus", "settledDisplayHidden" } } },
        { "nothing shown of this media before the pause",
            { presented(3.0, true, "B"), began(3), settled(3), stablePaused(12.04, 11) }, 1,
            { { "displayedBeforePause", null }, { "displayedBeforeSettlement", null }, { "displayedSource", null },
                { "displayedSampleAge", null }, { "deltaFromPause", null }, { "measurementStatus", "missingBeforePause" } } },
        { "another anchor waits for the matching one, which is measured once",
            { presented(12.10), began(3), settled(3), stablePaused(12.04, 10), stablePaused(12.02, 11),
                stablePaused(12.04, 11) },
            1,
            { { "displayedAfterSettlement", 12.02 }, { "direction", "backward" }, { "measurementStatus", "measured" } } },
        { "a settled record without an anchor generation is never measured",
            { presented(12.00), began(3), settled(3, {}), stablePaused(12.04, null) }, 0, {} },
        { "a settled record with a null anchor generation is never measured",
            { presented(12.00), began(3), settled(3, { { "anchorGeneration", null } }), stablePaused(12.04, null) }, 0, {} },
        { "another generation's settlement changes nothing",
            { presented(12.00), began(3), settled(4), stablePaused(12.04, 11) }, 0, {} },
        { "a cancelled pause is not measured",
            { presented(12.00), began(3), cancelled(3), settled(3), stablePaused(12.04, 11) }, 0, {} },
        { "a non-finite playhead is not the last displayed one",
            { presented(12.00), presented(std::nan("")), began(3), settled(3), stablePaused(12.04, 11) }, 1,
            { { "displayedBeforePause", 12.00 }, { "measurementStatus", "measured" } } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        at(0);
        // Each case needs a fresh start, with nothing left from the one before: the third expects
        // no displayed position for session "A", although earlier cases showed some.
        trace->start(path());
        double time = 0;
        for (const auto& input : testCase.inputs) {
            at(time += 0.1);
            record(PlaybackTraceCategory::playhead, input.name, input.event);
        }
        const auto corrections = named(finish(), "playhead.pauseCorrection");
        // This has to be fatal, because the code below takes the front element whenever the list
        // isn't empty.
        ASSERT_EQ(corrections.size(), testCase.corrections);
        if (corrections.empty())
            continue;
        const auto& correction = corrections.front();
        EXPECT_EQ(correction.category, PlaybackTraceCategory::playhead);
        EXPECT_EQ(correction.generationID, 3u);
        EXPECT_EQ(correction.position, 12.04);
        EXPECT_EQ(correction.publicationSerial, 77u);
        EXPECT_EQ(correction.operationID, std::nullopt);
        for (const auto& [key, value] : asWritten(testCase.expected)) {
            const auto actual = payloadValue(correction, key);
            // Differences of decimals are not exact in binary, so two doubles are compared within
            // 1e-9. Nulls, strings and other values must match exactly.
            if (value.isDouble() && actual.isDouble())
                EXPECT_NEAR(*actual.asDouble(), *value.asDouble(), 1e-9) << key;
            else
                EXPECT_EQ(actual, value) << key;
        }
    }
}

TEST_F(PlaybackTracePauseDisplay, CorrectionFollowsTheSettledPresentationAndCarriesTheSettlementsKeys)
{
    // These five inputs share the time 0.1, so the sample shown before the pause has an age of 0
    // even though the correction is written at 0.3.
    for (const auto& input : { presented(12.00), presented(12.04), began(3), presented(12.08), settled(3) }) {
        at(0.1);
        record(PlaybackTraceCategory::playhead, input.name, input.event);
    }
    at(0.3);
    const auto shown = stablePaused(12.04, 11);
    record(PlaybackTraceCategory::playhead, shown.name, shown.event);
    const auto records = finish();

    const auto correction = named(records, "playhead.pauseCorrection").at(0);
    const auto presentations = named(records, "playhead.presented");
    // The correction directly follows the presentation that triggered it, with no record in
    // between.
    EXPECT_EQ(correction.sequence, presentations.back().sequence + 1);
    EXPECT_EQ(correction.payload.size(), 15u); // thirteen measured, two carried over
    // The adjustment runs from the position shown before settlement to the one after it: 12.04 -
    // 12.08 = -0.04. It differs from the delta from the pause, which is 0 for the same inputs.
    EXPECT_NEAR(payloadValue(correction, "settlementAdjustment").asDouble().value_or(0), -0.04, 1e-9);
    EXPECT_EQ(payloadValue(correction, "displayedSampleAge"), PlaybackTraceValue(0));
    EXPECT_EQ(payloadValue(correction, "anchorGeneration"), PlaybackTraceValue(11));
    EXPECT_EQ(payloadValue(correction, "direction"), PlaybackTraceValue("none"));
}

} // namespace
} // namespace orvan::test
