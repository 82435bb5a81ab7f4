/*
 * Tests when an engine-driven pipeline may be continued instead of being started again. The
 * compatibility record gathers the facts, and its reuse rule needs all the relevant ones to hold;
 * which ones are relevant depends on whether the source is a preserved paused pipeline or a
 * continuing primary one. The preserved pipeline supplies two of those facts by comparing
 * positions observed while paused with its anchor. One test joins the two, copying the observed
 * flags into a record and asking for the decision.
 */
#include "NonNumberValues.hpp"
#include "Playback/Model/State/EngineDriven/EngineDrivenPipelineCompatibility.hpp"
#include "Playback/Model/State/EngineDriven/PreservedEngineDrivenPipeline.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace orvan {
namespace {

using Compatibility = EngineDrivenPipelineCompatibility;
using Source = EngineDrivenPipelineSource;
using Presentation = EngineDrivenPresentationState;

using test::infinity;
using test::nan;

// A preserved paused pipeline that may be continued; each case breaks one thing.
Compatibility reusablePausedPipeline()
{
    // The three lineage IDs agree on 7. Cases that clear or alter one of them break the match
    // without touching anything else.
    return {
        .source = Source::preservedPausedPipeline,
        .currentLineageID = 7,
        .preservedLineageID = 7,
        .authoritativeLineageID = 7,
        .preservedAnchorWasObservedWhilePaused = true,
        .hasKnownDivergenceFromPausedAnchor = false,
        .currentDirection = PlaybackDirection::forward,
        .currentRate = 1,
        .requestedDirection = PlaybackDirection::forward,
        .requestedRate = 1,
        .currentRegime = PlaybackMovementRegime::primaryClock,
        .decoderConfigurationIsCompatible = true,
        .hasPendingSeekOrRestartWork = false,
        .presentationState = Presentation::pauseHold,
    };
}

Compatibility continuingPrimaryPipeline()
{
    // Derived from the paused record so that the two bases differ just in source and presentation.
    // The presentation has to change with the source: a paused pipeline must be held, and a
    // primary one must not be.
    Compatibility record = reusablePausedPipeline();
    record.source = Source::continuousPrimaryPipeline;
    record.presentationState = Presentation::unheld;
    return record;
}

// Each row applies one change to a base that is reusable as it stands, so a refusal can be traced
// to that change. The two unchanged rows matter for this reason: if a base were refused by itself,
// the negative rows would pass without proving anything.
TEST(EngineDrivenPipelineCompatibility, ReuseRule)
{
    struct Case {
        std::string name;
        Compatibility base;
        std::function<void(Compatibility&)> change;
        bool mayReuse;
    };
    const auto paused = reusablePausedPipeline();
    const auto primary = continuingPrimaryPipeline();
    const std::vector<Case> cases {
        { "paused pipeline as is", paused, [](Compatibility&) {}, true },
        { "requested rate 0", paused, [](Compatibility& c) { c.requestedRate = 0; }, false },
        { "requested rate infinite", paused, [](Compatibility& c) { c.requestedRate = infinity; }, false },
        { "requested rate negative", paused, [](Compatibility& c) { c.requestedRate = -1; }, false },
        { "requested rate NaN", paused, [](Compatibility& c) { c.requestedRate = nan; }, false },
        { "current rate NaN", paused, [](Compatibility& c) { c.currentRate = nan; }, false },
        { "current rate negative", paused, [](Compatibility& c) { c.currentRate = -2; }, false },
        { "logical clock regime", paused, [](Compatibility& c) { c.currentRegime = PlaybackMovementRegime::logicalClock; }, false },
        { "backward request", paused, [](Compatibility& c) { c.requestedDirection = PlaybackDirection::backward; }, false },
        { "backward engine", paused, [](Compatibility& c) { c.currentDirection = PlaybackDirection::backward; }, false },
        { "other decoder configuration", paused, [](Compatibility& c) { c.decoderConfigurationIsCompatible = false; }, false },
        { "seek outstanding", paused, [](Compatibility& c) { c.hasPendingSeekOrRestartWork = true; }, false },
        { "no current lineage", paused, [](Compatibility& c) { c.currentLineageID.reset(); }, false },
        { "no authoritative lineage", paused, [](Compatibility& c) { c.authoritativeLineageID.reset(); }, false },
        { "other authoritative lineage", paused, [](Compatibility& c) { c.authoritativeLineageID = 6; }, false },
        { "no preserved lineage", paused, [](Compatibility& c) { c.preservedLineageID.reset(); }, false },
        { "other preserved lineage", paused, [](Compatibility& c) { c.preservedLineageID = 8; }, false },
        { "anchor never observed", paused, [](Compatibility& c) { c.preservedAnchorWasObservedWhilePaused = false; }, false },
        { "divergent", paused, [](Compatibility& c) { c.hasKnownDivergenceFromPausedAnchor = true; }, false },
        { "paused pipeline unheld", paused, [](Compatibility& c) { c.presentationState = Presentation::unheld; }, false },
        { "other source", paused, [](Compatibility& c) { c.source = Source::other; }, false },
        { "primary pipeline as is", primary, [](Compatibility&) {}, true },
        { "primary ignores preserved and authoritative lineage", primary,
            [](Compatibility& c) {
                // All three are spoiled at once and reuse is still allowed, whereas any one of
                // them is enough to refuse a preserved paused pipeline. The current lineage still
                // matters here, as a later row shows.
                c.preservedLineageID.reset();
                c.authoritativeLineageID = 99;
                c.preservedAnchorWasObservedWhilePaused = false;
            },
            true },
        { "primary at another finite rate", primary, [](Compatibility& c) { c.requestedRate = 2; c.currentRate = 0.5; }, true },
        { "primary held", primary, [](Compatibility& c) { c.presentationState = Presentation::pauseHold; }, false },
        { "primary without lineage", primary, [](Compatibility& c) { c.currentLineageID.reset(); }, false },
        { "primary divergent", primary, [](Compatibility& c) { c.hasKnownDivergenceFromPausedAnchor = true; }, false },
        { "primary rate infinite", primary, [](Compatibility& c) { c.currentRate = infinity; }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The change is made on a copy, because the case is const and its base must stay intact.
        Compatibility record = c.base;
        c.change(record);
        EXPECT_EQ(record.mayReuse(), c.mayReuse);
    }
}

// Observations build up in two flags. A position close enough to the anchor sets the observed
// flag, and one too far away sets the divergence flag. Neither is cleared by later observations.
TEST(PreservedEngineDrivenPipeline, PausedObservationsConfirmOrMarkDivergenceForGood)
{
    PreservedEngineDrivenPipeline pipeline { 3, 10.0, "auto-safe" };
    pipeline.observePausedEnginePosition(10.001); // the tolerance is inclusive
    EXPECT_TRUE(pipeline.anchorWasObservedWhilePaused);
    EXPECT_FALSE(pipeline.hasKnownDivergence);

    pipeline.observePausedEnginePosition(10.0005);
    // 10.01 is 0.01 s from the anchor, beyond the tolerance that 10.001 still met. The exact match
    // that follows does not undo the divergence.
    pipeline.observePausedEnginePosition(10.01);
    pipeline.observePausedEnginePosition(10.0);
    EXPECT_TRUE(pipeline.anchorWasObservedWhilePaused);
    EXPECT_TRUE(pipeline.hasKnownDivergence);

    // The base record is reusable, so the refusal below comes from the copied divergence flag; the
    // anchor flag is true and would not block reuse.
    Compatibility record = reusablePausedPipeline();
    record.preservedAnchorWasObservedWhilePaused = pipeline.anchorWasObservedWhilePaused;
    record.hasKnownDivergenceFromPausedAnchor = pipeline.hasKnownDivergence;
    EXPECT_FALSE(record.mayReuse());

    // A non-finite position counts as divergence and not as a missing reading. A fresh pipeline is
    // used for each value, since a flag left set by the one before would hide a failure.
    for (double position : { nan, infinity, -infinity }) {
        PreservedEngineDrivenPipeline fresh { 3, 10.0, "no" };
        fresh.observePausedEnginePosition(position);
        EXPECT_TRUE(fresh.hasKnownDivergence) << position;
        EXPECT_FALSE(fresh.anchorWasObservedWhilePaused) << position;
    }
}

} // namespace
} // namespace orvan
