/*
 * Checks what happens to a rendered slot when its job finishes: it gets the next serial and an
 * origin, or is vacated without using up a serial. The tests work on a plain state value, marking
 * the slot as being written before each publication. Depending on the job's token, generation and
 * capture, the result becomes the latest picture, goes to a waiting lease or is dropped. Ordinary
 * publications then pass through a delivery queue that holds at most one pending announcement,
 * begun and finished in pairs.
 */
#include "FramePipelineTestSupport.hpp"
#include "Rendering/Publication/FramePresentationDelivery.hpp"
#include "Rendering/Publication/FramePublication.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;
using Owner = FramePresentationHoldOwner;

class Publication : public ::testing::Test {
protected:
    Publication()
    {
        // The last value is the generation. Jobs below carry the same 3, and a job with another
        // generation counts as stale.
        state.configuration = { true, { 1280, 720 }, 3 };
        state.activeContext = fakeRenderContext();
        state.decoderExecution = domain;
    }

    // By default the job matches the configuration and has neither token nor capture, so each test
    // changes only what it is about.
    FrameRenderJob job(std::optional<TransportOperationToken> token = std::nullopt,
        std::optional<CausalFrameCapture> capture = std::nullopt) const
    {
        return { fakeRenderContext(), { 1280, 720 }, 3, token, capture, false };
    }

    FramePublication::Outcome publish(FrameSlotIndex slot, const FrameRenderJob& rendered,
        FramePublicationUpdate update = FramePublicationUpdate::newFrame)
    {
        // Publishing ends a write, so the slot is put into the writing state first, whatever an
        // earlier call left in it.
        state.slot(slot).content = FrameSlotContent::writing();
        return FramePublication::publishCurrent(state, slot, fence, rendered, update, true);
    }

    std::shared_ptr<MPVDecoderExecutionDomain> domain = makeDomain();
    FramePipelineState state;
    // An arbitrary pointer value that the tests compare only for equality. It belongs to no real
    // fence, so nothing may wait on it or delete it.
    FrameFence fence = reinterpret_cast<FrameFence>(std::uintptr_t { 0x99 });
};

// Two frames published before the callback runs share one delivery, and that delivery announces
// the newer one.
TEST_F(Publication, OrdinaryFrameBecomesTheLatestWithOneDelivery)
{
    const auto first = publish(2, job());
    EXPECT_EQ(first.serial, 1u);
    EXPECT_TRUE(first.deliveryPlanned);
    EXPECT_EQ(state.publishedSlot, 2);
    EXPECT_EQ(state.slot(2).content, FrameSlotContent::published(1, FramePublicationOrigin::unattributed(), FramePublicationUpdate::newFrame));
    EXPECT_EQ(state.slot(2).readyFence, fence);

    const auto second = publish(3, job());
    EXPECT_EQ(second.serial, 2u);
    EXPECT_FALSE(second.deliveryPlanned) << "the queued delivery will announce it";
    const auto announcement = FramePresentationDelivery::begin(state);
    ASSERT_TRUE(announcement);
    EXPECT_EQ(announcement->serial, 2u);
    // Serial 2 is still the latest when its delivery finishes, so no further delivery is due and
    // the pending flag is cleared.
    EXPECT_FALSE(FramePresentationDelivery::finish(state, 2));
    EXPECT_FALSE(state.presentationPending);
}

// Serial 2 lands between begin and finish of the delivery for serial 1. It plans none itself, and
// finishing finds the newer serial and asks for another round.
TEST_F(Publication, PublicationDuringTheCallbackQueuesExactlyOneMoreDelivery)
{
    publish(0, job());
    const auto announcement = FramePresentationDelivery::begin(state);
    ASSERT_TRUE(announcement);
    const auto landed = publish(1, job());
    EXPECT_FALSE(landed.deliveryPlanned);
    EXPECT_TRUE(FramePresentationDelivery::finish(state, announcement->serial));
    EXPECT_TRUE(state.presentationPending);
    EXPECT_EQ(FramePresentationDelivery::begin(state)->serial, 2u);
    EXPECT_FALSE(FramePresentationDelivery::finish(state, 2));
}

// The job's movement token must equal the pipeline's, and absence counts as a value: a token on
// one side only is refused in both directions.
TEST_F(Publication, MovementTokenMustMatchThePipelines)
{
    struct Case {
        std::string name;
        std::optional<TransportOperationToken> pipeline;
        std::optional<TransportOperationToken> job;
        bool published;
    };
    const std::vector<Case> cases {
        { "job token, pipeline none", std::nullopt, transportToken(1), false },
        { "pipeline token, job none", transportToken(1), std::nullopt, false },
        { "different generation", transportToken(2), transportToken(1), false },
        { "different session", transportToken(1, 2), transportToken(1, 1), false },
        { "same token", transportToken(1), transportToken(1), true },
    };
    for (const auto& entry : cases) {
        state.movementToken = entry.pipeline;
        // Compared relatively, because serials go on counting across the cases. A refused job must
        // not consume one.
        const auto before = state.publicationSerial;
        const auto outcome = publish(4, job(entry.job));
        EXPECT_EQ(outcome.published, entry.published) << entry.name;
        EXPECT_EQ(state.publicationSerial, before + (entry.published ? 1 : 0)) << entry.name;
        if (!entry.published) {
            EXPECT_TRUE(state.slot(4).content.isVacant()) << entry.name;
            EXPECT_FALSE(outcome.trace || outcome.deliveryPlanned) << entry.name;
        } else {
            // The token is kept in the origin, so the picture can later be traced to the movement
            // it was rendered for.
            EXPECT_EQ(state.slot(4).content.origin(), FramePublicationOrigin::movementSessionObservation(*entry.job));
        }
        state.presentationPending = false;
    }
}

// A capture that the lease expects is handed back as an announcement, outside the delivery queue,
// and does not replace the latest picture.
TEST_F(Publication, LeasedCaptureIsAnnouncedNotDelivered)
{
    // Set beforehand so that the check below can show it stays at 0 and does not move to slot 3.
    state.publishedSlot = 0;
    const auto capture = positionCapture(domain, 2.5);
    state.causalPublicationLease.expect(capture.provenance, capture.evidence);
    const auto outcome = publish(3, job(std::nullopt, capture));
    ASSERT_TRUE(outcome.announcement);
    EXPECT_EQ(outcome.announcement->serial, 1u);
    EXPECT_FALSE(outcome.deliveryPlanned);
    EXPECT_EQ(state.publishedSlot, 0);
    // The lease now protects the slot, which is needed because the slot is not protected as the
    // latest publication.
    EXPECT_EQ(state.causalPublicationLease.protectedSlot(), 3);
    EXPECT_EQ(state.sampledPositions.at(1), 2.5);
}

// The same capture with no lease expecting it. It still gets a serial, its origin and an ordinary
// delivery, but the latest slot stays empty.
TEST_F(Publication, RefusedCaptureIsPublishedButNeitherLeasedNorLatest)
{
    const auto capture = positionCapture(domain, 2.5);
    const auto outcome = publish(3, job(std::nullopt, capture));
    EXPECT_TRUE(outcome.published);
    EXPECT_FALSE(outcome.announcement);
    EXPECT_TRUE(outcome.deliveryPlanned);
    EXPECT_EQ(state.publishedSlot, std::nullopt);
    EXPECT_EQ(state.slot(3).content.origin(), FramePublicationOrigin::decoderBoundaryCapture(capture));
}

// A stale job publishes nothing in either case. For a media load the capture is handed back and
// the expectation withdrawn; for a position capture the lease goes on waiting.
TEST_F(Publication, StaleJobRejectsOnlyAMediaLoadCapture)
{
    const auto load = mediaLoadCapture(domain, 0);
    state.causalPublicationLease.expect(load.provenance, load.evidence);
    auto stale = job(std::nullopt, load);
    // The pipeline is at generation 3, so 2 makes the job outdated while the rest of it still
    // matches.
    stale.generation = 2;
    const auto rejected = publish(1, stale);
    EXPECT_FALSE(rejected.published);
    EXPECT_EQ(rejected.rejectedCapture, load);
    EXPECT_FALSE(state.causalPublicationLease.expectedCapture);

    const auto position = positionCapture(domain, 1);
    state.causalPublicationLease.expect(position.provenance, position.evidence);
    stale.causalCapture = position;
    const auto kept = publish(1, stale);
    EXPECT_FALSE(kept.rejectedCapture);
    EXPECT_EQ(state.causalPublicationLease.expectedCapture, position);
    EXPECT_EQ(state.publicationSerial, 0u);
}

// Dropping a slot always vacates it, but the result is true only if the lease was waiting for
// exactly this capture.
TEST_F(Publication, StaleRevisionVacatesAndReportsOnlyAnExpectedCapture)
{
    const auto capture = positionCapture(domain, 1);
    state.slot(2).content = FrameSlotContent::writing();
    EXPECT_FALSE(FramePublication::dropForStaleRevision(state, 2, fence, capture));
    state.causalPublicationLease.expect(capture.provenance, capture.evidence);
    EXPECT_TRUE(FramePublication::dropForStaleRevision(state, 2, fence, capture));
    EXPECT_TRUE(state.slot(2).content.isVacant());
    // The fence stays with the vacated slot even though nothing was published from it.
    EXPECT_EQ(state.slot(2).readyFence, fence);
    EXPECT_EQ(state.publicationSerial, 0u);
}

// Under a step's hold both kinds of update become the latest picture, but only a new frame also
// goes into the reserve. A redraw has to leave the reserve as it was.
TEST_F(Publication, OnlyNewFramesBecomeTheRetainedPictureUnderAStepHold)
{
    state.presentationHold.acquire(Owner::nativeFrameStep());
    publish(1, job(), FramePublicationUpdate::redraw);
    EXPECT_EQ(state.publishedSlot, 1);
    EXPECT_EQ(state.retainedPresentationSlot, std::nullopt);
    publish(2, job(), FramePublicationUpdate::newFrame);
    EXPECT_EQ(state.publishedSlot, 2);
    EXPECT_EQ(state.retainedPresentationSlot, 2);
}

// A subtitle changed over a settled pause: the engine draws the held frame
// again, and that redraw takes its place on screen with its position, until
// the hold ends.
TEST_F(Publication, AHeldPictureThatFollowsRedrawsIsReplacedByThemUntilItsHoldEnds)
{
    publish(1, job());
    // Stored under serial 1, the held picture. Each picture that takes its place must inherit this
    // position under its own serial.
    state.sampledPositions[1] = 4.2;
    state.heldPresentationSlot = 1;
    state.presentationHold.acquire(Owner::settledPause(7));
    publish(2, job(), FramePublicationUpdate::redraw);
    EXPECT_EQ(state.heldPresentationSlot, 1) << "nothing asked the hold to follow";

    // Only the current owner can turn following on. Generation 8 is refused although it is also a
    // settled pause.
    EXPECT_FALSE(state.presentationHold.followRedraws(Owner::settledPause(8)));
    ASSERT_TRUE(state.presentationHold.followRedraws(Owner::settledPause(7)));
    publish(3, job(), FramePublicationUpdate::unavailable);
    EXPECT_EQ(state.heldPresentationSlot, 1) << "nothing known of that render";
    const auto redrawn = publish(4, job(), FramePublicationUpdate::redraw);
    EXPECT_EQ(state.heldPresentationSlot, 4);
    // If no serial was assigned, the lookup uses 0, which has no entry, and the test fails with an
    // exception.
    EXPECT_EQ(state.sampledPositions.at(redrawn.serial.value_or(0)), 4.2);
    publish(0, job(), FramePublicationUpdate::newFrame);
    EXPECT_EQ(state.heldPresentationSlot, 0) << "a frame decoded again for the change";
    EXPECT_EQ(state.sampledPositions.at(state.publicationSerial), 4.2);

    // A new owner starts with following switched off, so the redraw into slot 1 no longer replaces
    // the held slot 0.
    state.presentationHold.acquire(Owner::nativeFrameStep());
    EXPECT_FALSE(state.presentationHold.followsRedraws);
    publish(1, job(), FramePublicationUpdate::redraw);
    EXPECT_EQ(state.heldPresentationSlot, 0) << "another owner decides its own picture";
}

// Trace integers are signed 64-bit, so identifiers above 2^63 - 1 are limited to that value
// instead of wrapping round.
TEST_F(Publication, TracePayloadClampsLargeIdentifiers)
{
    auto top = MPVDecoderExecutionDomain::create([](mpv_handle*) {}, std::numeric_limits<std::uint64_t>::max());
    auto capture = positionCapture(top, 1);
    // This is 2^64 - 2, which would turn into -2 if it were simply converted to a signed number.
    capture.evidence.commandID = std::numeric_limits<std::uint64_t>::max() - 1;
    const auto payload = FramePublication::texturePublishedPayload({ 1, 3, 4, FramePublicationUpdate::redraw, true, false, capture });
    EXPECT_EQ(payload.at("nativeCommandID"), PlaybackTraceValue(std::numeric_limits<std::int64_t>::max()));
    EXPECT_EQ(payload.at("decoderBoundary"), PlaybackTraceValue(std::numeric_limits<std::int64_t>::max()));
    // The core's identity is written as text, so the limit on integers does not affect it.
    EXPECT_EQ(payload.at("decoderCore"), PlaybackTraceValue(top->identity().toString()));
    EXPECT_EQ(payload.at("provenanceKind"), PlaybackTraceValue("seek-boundary-capture"));
    EXPECT_EQ(payload.at("frameUpdate"), PlaybackTraceValue("redraw"));
    EXPECT_TRUE(payload.at("captureAttemptID").isNull());

    // Without a capture the decoder core is still listed, as null, and the payload has nine
    // entries, so a reader must test for null and not for a missing key.
    const auto plain = FramePublication::texturePublishedPayload({ 1, 3, 4, FramePublicationUpdate::newFrame, false, true, {} });
    EXPECT_EQ(plain.at("provenanceKind"), PlaybackTraceValue("movement-session-observation"));
    EXPECT_TRUE(plain.at("decoderCore").isNull());
    EXPECT_EQ(plain.at("rendered"), PlaybackTraceValue(true));
    EXPECT_EQ(plain.size(), 9u);
}

} // namespace
} // namespace orvan
