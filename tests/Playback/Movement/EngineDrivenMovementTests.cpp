/*
 * Checks when a movement may keep its engine pipeline and how that pipeline is identified. A
 * pipeline gets a lineage number when it begins or is adopted from a load, and a later attempt to
 * preserve it must name that number and bring a current decoder observation. The shared decoder
 * domain decides what is current: invalidating it outdates observations made earlier.
 */
#include "Playback/Engine/MPVDecoderExecutionDomain.hpp"
#include "Playback/Movement/EngineDrivenMovement.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace orvan {
namespace {

class EngineDrivenPipeline : public ::testing::Test {
protected:
    MPVDecoderConfigurationObservation observed(const std::string& value) const
    {
        return { value, domain, domain->observationRevision() };
    }
    // A paused load with a settled position is the acceptable case; tests vary these two arguments
    // to get evidence that must be refused.
    MPVDecoderFrameEvidence loadEvidence(bool paused, std::optional<double> settled) const
    {
        return { MPVDecoderTicket(domain, domain->observationRevision()), 0,
            MPVDecoderFrameEvidence::MediaLoad { "videotoolbox" }, paused, settled };
    }

    std::shared_ptr<MPVDecoderExecutionDomain> domain = MPVDecoderExecutionDomain::create([](mpv_handle*) {});
    EngineDrivenMovement movement;
};

TEST_F(EngineDrivenPipeline, LineagesAreNeverReused)
{
    movement.beginFreshPipeline("no");
    EXPECT_EQ(movement.pipelineLineageID(), 1u);
    movement.invalidatePipeline();
    EXPECT_EQ(movement.pipelineLineageID(), std::nullopt);
    // Invalidating clears the lineage but does not turn the counter back, so the adopted load gets
    // 2 and not 1 again.
    EXPECT_TRUE(movement.preserveLoadedPipeline(loadEvidence(true, 2.5)));
    EXPECT_EQ(movement.pipelineLineageID(), 2u);
    EXPECT_EQ(movement.preservedPipeline()->engineAnchor, 2.5);
    EXPECT_EQ(movement.decoderConfiguration(), "videotoolbox");
}

TEST_F(EngineDrivenPipeline, ALoadThatIsNotPausedAndSettledIsNotAdopted)
{
    EXPECT_FALSE(movement.preserveLoadedPipeline(loadEvidence(false, 2.5)));
    EXPECT_FALSE(movement.preserveLoadedPipeline(loadEvidence(true, std::nullopt)));
    // This evidence would be accepted as it is; the invalidation after its creation is the sole
    // reason for the refusal.
    auto stale = loadEvidence(true, 2.5);
    domain->invalidate();
    EXPECT_FALSE(movement.preserveLoadedPipeline(stale));
    EXPECT_EQ(movement.pipelineLineageID(), std::nullopt);
}

TEST_F(EngineDrivenPipeline, APausedPipelineIsKeptOnlyOnItsLineageWithItsConfigurationCurrent)
{
    movement.beginFreshPipeline("no");
    const auto lineage = movement.pipelineLineageID();
    EXPECT_TRUE(movement.preservePausedPipeline(7, lineage, observed("no")));
    ASSERT_TRUE(movement.preservedPipeline());
    EXPECT_EQ(movement.preservedPipeline()->engineAnchor, 7);

    // A refused attempt also removes what was preserved before, so an old anchor cannot outlive
    // it.
    EXPECT_FALSE(movement.preservePausedPipeline(7, 99, observed("no")));
    EXPECT_EQ(movement.preservedPipeline(), std::nullopt);
    EXPECT_FALSE(movement.preservePausedPipeline(7, lineage, observed("auto")));

    const auto older = observed("no");
    domain->invalidate();
    EXPECT_FALSE(movement.preservePausedPipeline(7, lineage, older));
    EXPECT_FALSE(movement.preservePausedPipeline(7, lineage, std::nullopt));

    // The refusals above cost the preserved anchor but not the lineage, so a lease can still be
    // issued for it. Invalidating the pipeline ends that as well.
    const auto lease = movement.continuationLease(MediaSessionID(Uuid::random()), PlaybackDirection::forward, 2);
    ASSERT_TRUE(lease);
    EXPECT_EQ(lease->pipelineLineageID, *lineage);
    movement.invalidatePipeline();
    EXPECT_EQ(movement.continuationLease(MediaSessionID(Uuid::random()), PlaybackDirection::forward, 2), std::nullopt);
}

} // namespace
} // namespace orvan
