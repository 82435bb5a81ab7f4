/*
 * Exercises how a FramePipelineState remembers the position of a publication serial. The first
 * test drives store and looks at which serials remain in sampledPositions afterwards. The fixture
 * tests share a state whose slots 1 and 2 hold serials 6 and 5 with different origins. They check
 * that recordObserved compares its arguments with those slots before it writes, and that lookup
 * may answer from a slot's origin rather than from the map. Lookup also takes an optional media
 * session, which the slot holding the serial has to confirm.
 */
#include "FramePipelineTestSupport.hpp"
#include "Rendering/Publication/FrameSampledPositions.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;

// Lists the serials in the map's own iteration order, so the comparisons below depend on that
// order as well as on the contents.
std::vector<std::uint64_t> keys(const FramePipelineState& state)
{
    std::vector<std::uint64_t> result;
    for (const auto& [serial, position] : state.sampledPositions)
        result.push_back(serial);
    return result;
}

std::vector<std::uint64_t> range(std::uint64_t first, std::uint64_t last)
{
    std::vector<std::uint64_t> result;
    // The last serial is included, so range(8, 40) has 33 entries. It has to lie below the largest
    // 64-bit value, or the condition would never turn false.
    for (auto serial = first; serial <= last; ++serial)
        result.push_back(serial);
    return result;
}

TEST(SampledPositions, KeepsThirtyTwoSerialsBeforeTheLatestAndTheDrawnOne)
{
    FramePipelineState state;
    state.publicationSerial = 10;
    for (std::uint64_t serial = 1; serial <= 10; ++serial)
        FrameSampledPositions::store(state, serial * 0.04, serial);
    EXPECT_EQ(keys(state), range(1, 10));

    state.publicationSerial = 40;
    state.drawnPresentation.record(FramePresentationSurface::main, 0, 2);
    // Written straight into the map so that nothing is pruned on the way. The single store below
    // then has the whole range 1 to 40 to cut down.
    for (std::uint64_t serial = 11; serial <= 40; ++serial)
        state.sampledPositions[serial] = 0;
    FrameSampledPositions::store(state, 1.6, 40);
    // 40 - 32 = 8 is the oldest serial kept by age. Serial 2 is older and stays because it was
    // recorded as drawn.
    auto expected = range(8, 40);
    expected.insert(expected.begin(), 2);
    EXPECT_EQ(keys(state), expected);

    // The age limit moves to 140 - 32 = 108, which drops 8 to 40 in one store.
    state.publicationSerial = 140;
    FrameSampledPositions::store(state, 5.6, 140);
    EXPECT_EQ(keys(state), (std::vector<std::uint64_t> { 2, 140 })) << "the drawn serial survives whatever its age";
    // Serial 139 takes over as the drawn one, so 2 loses its protection at the next store. 139 is
    // not added, because no position was ever stored for it.
    state.drawnPresentation.record(FramePresentationSurface::main, 1, 139);
    FrameSampledPositions::store(state, 5.6, 140);
    EXPECT_EQ(keys(state), (std::vector<std::uint64_t> { 140 }));
}

class ObservedPositions : public ::testing::Test {
protected:
    ObservedPositions()
    {
        state.publicationSerial = 6;
        state.slot(1).content = FrameSlotContent::published(6, movement);
        state.slot(2).content = FrameSlotContent::published(5, FramePublicationOrigin::decoderBoundaryCapture(capture));
    }

    // Declaration order matters: the capture is built from the domain, and the constructor body
    // uses both the capture and the movement origin.
    std::shared_ptr<MPVDecoderExecutionDomain> domain = makeDomain();
    CausalFrameCapture capture = positionCapture(domain, 2.0);
    FramePublicationOrigin movement = FramePublicationOrigin::movementSessionObservation(transportToken(1));
    FramePipelineState state;
};

TEST_F(ObservedPositions, RefusesWhatCannotBelongToTheSerial)
{
    struct Case {
        std::optional<double> position;
        std::uint64_t serial;
        FramePublicationOrigin origin;
    };
    // The first three have no finite position. Serial 5 is refused although 2.0 is the position of
    // its capture, serial 4 is in no slot, and the last origin differs from the one slot 1 has for
    // serial 6.
    const std::vector<Case> refused {
        { std::numeric_limits<double>::quiet_NaN(), 6, movement },
        { std::numeric_limits<double>::infinity(), 6, movement },
        { std::nullopt, 6, movement },
        { 2.0, 5, FramePublicationOrigin::decoderBoundaryCapture(capture) },
        { 1.0, 4, movement },
        { 1.0, 6, FramePublicationOrigin::unattributed() },
    };
    for (const auto& entry : refused)
        EXPECT_FALSE(FrameSampledPositions::recordObserved(state, entry.position, entry.serial, entry.origin));
    EXPECT_TRUE(state.sampledPositions.empty());
    EXPECT_TRUE(FrameSampledPositions::recordObserved(state, 1.25, 6, movement));
    EXPECT_EQ(FrameSampledPositions::lookup(state, 6, mediaSession(1)), 1.25);
}

TEST_F(ObservedPositions, CaptureSerialAnswersFromItsEvidenceWhileItsDomainIsCurrent)
{
    // A decoy: had lookup read the map for a capture serial, it would answer 9.0 instead of the
    // capture's 2.0.
    state.sampledPositions[5] = 9.0;
    state.decoderExecution = domain;
    EXPECT_EQ(FrameSampledPositions::lookup(state, 5, std::nullopt), 2.0);
    EXPECT_EQ(FrameSampledPositions::lookup(state, 5, mediaSession(1)), 2.0);
    EXPECT_EQ(FrameSampledPositions::lookup(state, 5, mediaSession(2)), std::nullopt);
    // With another domain current the capture no longer counts, and lookup does not fall back to
    // the stored 9.0 either.
    state.decoderExecution = makeDomain();
    EXPECT_EQ(FrameSampledPositions::lookup(state, 5, std::nullopt), std::nullopt);

    // A changed copy, so the fixture's capture keeps its settled position. Without one there is no
    // answer, even though the domain is current again.
    auto unsettled = capture;
    unsettled.evidence.settledEnginePosition.reset();
    state.decoderExecution = domain;
    state.slot(2).content = FrameSlotContent::published(5, FramePublicationOrigin::decoderBoundaryCapture(unsettled));
    EXPECT_EQ(FrameSampledPositions::lookup(state, 5, std::nullopt), std::nullopt);
}

TEST_F(ObservedPositions, MediaSessionNeedsASlotThatStillHoldsTheSerial)
{
    // Serial 3 is in the map but in no slot. That suffices for a lookup without a session, while a
    // lookup with one has nothing to confirm it.
    state.sampledPositions[3] = 0.12;
    EXPECT_EQ(FrameSampledPositions::lookup(state, 3, std::nullopt), 0.12);
    EXPECT_EQ(FrameSampledPositions::lookup(state, 3, mediaSession(1)), std::nullopt);
    state.slot(0).content = FrameSlotContent::published(3);
    EXPECT_EQ(FrameSampledPositions::lookup(state, 3, mediaSession(1)), std::nullopt) << "unattributed has no session";
    EXPECT_EQ(FrameSampledPositions::lookup(state, 3, std::nullopt), 0.12);
}

} // namespace
} // namespace orvan
