/*
 * Drives captures through the frame pipeline with made-up decoder evidence and checks who may take
 * the resulting frame. A request pairs a provenance with evidence; if they agree, the lease
 * expects the capture, and run() renders it into a slot where it waits as a publication. From
 * there it is accepted, pinned, retained or discarded, and a capture that goes stale or fails to
 * render is reported as rejected. The fixture starts with serial 1 published in slot 0, so the
 * first capture becomes serial 2 in slot 1. The last two tests apply the lease rules directly to a
 * bare state.
 */
#include "DecoderTestSupport.hpp"
#include "FramePipelineFixture.hpp"
#include "FramePipelineTestAccess.hpp"
#include "Rendering/Publication/CausalFrameCaptures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;
using Owner = FramePresentationHoldOwner;
using Provenance = CausalFramePublicationProvenance;

// Equal seeds give equal identifiers and different seeds different ones, so a case can repeat or
// vary an attempt at will.
Uuid attempt(std::uint8_t seed)
{
    Uuid::Bytes bytes {};
    bytes[15] = seed;
    return Uuid(bytes);
}

// Session and transport generation are fixed, so two of these differ just by target and preview
// generation.
AppDrivenMovementPublicationProvenance movementProvenance(double target, std::uint64_t preview = 1)
{
    return { PreviewOperationToken(mediaSession(1), TransportGeneration(1), PreviewGeneration(preview)), target };
}

class CausalCapture : public FramePipelineFixture {
protected:
    // Returned by value: a lease stored before a call is a snapshot that can be compared with the
    // one after it.
    CausalFramePublicationLease lease() const { return state().causalPublicationLease; }
};

TEST_F(CausalCapture, PositionFrameWaitsInTheLeaseUntilItsRequesterAcceptsIt)
{
    // Drops what was delivered before, so that the check for an empty list below speaks of the
    // leased frame alone.
    delivered.clear();
    script->newFrame = false; // a paused engine: the captured frame is rendered all the same...
    // ...when the engine's last picture is on screen and cannot be taken over.
    FramePipelineTestAccess::withState(*pipeline, [](FramePipelineState& state) {
        state.drawnPresentation.record(FramePresentationSurface::main, 0, 1);
    });
    const auto provenance = positionProvenance(2.5);
    pipeline->publishCurrentFrame(provenance, seekEvidence(domain, 2.5));
    run();

    ASSERT_EQ(positionFrames, (std::vector<std::uint64_t> { 2 }));
    EXPECT_TRUE(delivered.empty()) << "only the requester hears of a leased frame";
    // The frame is rendered, yet slot 0 stays the published one and slot 1 is merely protected
    // from reuse until somebody accepts it.
    EXPECT_EQ(state().publishedSlot, 0);
    EXPECT_EQ(lease().protectedSlot(), 1);
    EXPECT_EQ(pipeline->sampledPosition(2, std::nullopt), 2.5);

    // Each of the three refusals gets one argument wrong: the attempt in the provenance, the
    // serial (3 instead of 2), and an owner where nobody holds. None of them may use up the
    // waiting frame.
    auto otherAttempt = provenance;
    otherAttempt.captureAttemptID = attempt(9);
    EXPECT_FALSE(pipeline->acceptCausalPublication(std::nullopt, Provenance::position(otherAttempt), 2));
    EXPECT_FALSE(pipeline->acceptCausalPublication(std::nullopt, Provenance::position(provenance), 3));
    EXPECT_FALSE(pipeline->acceptCausalPublication(Owner::frameNavigation(), Provenance::position(provenance), 2))
        << "nobody holds, so no owner can take it";
    EXPECT_TRUE(lease().publication.has_value());

    EXPECT_TRUE(pipeline->acceptCausalPublication(std::nullopt, Provenance::position(provenance), 2));
    EXPECT_EQ(state().publishedSlot, 1);
    // The first acceptance emptied the lease, so the same call finds nothing to take.
    EXPECT_FALSE(pipeline->acceptCausalPublication(std::nullopt, Provenance::position(provenance), 2));
}

TEST_F(CausalCapture, RequestFailingItsChecksIsRejectedOnceAndLeavesTheLease)
{
    struct Case {
        std::string name;
        // Builds the request; may move the decoder on to make its evidence stale.
        std::function<void(MPVFramePipeline&)> request;
    };
    // Its evidence comes from a decoder domain other than the pipeline's, so it must be refused
    // although target and stage fit.
    const auto other = makeDomain();
    const auto step = [](double target, std::optional<Uuid> id) {
        return positionProvenance(target, PositionPublicationStage::nativeFrameStep, id);
    };
    // Each case breaks one condition. The first shows that a difference of 0.000001 s is already
    // too much. NaN needs a case of its own because its comparisons are false, so a test for "too
    // far apart" alone would let it through.
    const std::vector<Case> cases {
        { "target a microsecond off",
            [&](auto& p) { p.publishCurrentFrame(positionProvenance(10.0), seekEvidence(domain, 10.000001)); } },
        { "NaN target",
            [&](auto& p) { p.publishCurrentFrame(positionProvenance(std::nan("")), seekEvidence(domain, 3)); } },
        { "step stage, seek evidence", [&](auto& p) { p.publishCurrentFrame(step(3, attempt(1)), seekEvidence(domain, 3)); } },
        { "exact stage, step evidence", [&](auto& p) { p.publishCurrentFrame(positionProvenance(3), stepEvidence(domain, 3)); } },
        { "step stage without attempt", [&](auto& p) { p.publishCurrentFrame(step(3, std::nullopt), stepEvidence(domain, 3)); } },
        { "taken while playing",
            [&](auto& p) {
                // Evidence that fits in target and stage, changed in the paused flag alone, so
                // that this flag must be what causes the refusal.
                auto evidence = seekEvidence(domain, 3);
                evidence.paused = false;
                p.publishCurrentFrame(positionProvenance(3), evidence);
            } },
        { "revision moved",
            [&](auto& p) {
                // The evidence must be made before the domain is invalidated: it then carries the
                // old revision. The other way round it would be current and the request would be
                // taken.
                const auto evidence = seekEvidence(domain, 3);
                domain->invalidate();
                p.publishCurrentFrame(positionProvenance(3), evidence);
            } },
        { "another decoder domain", [&](auto& p) { p.publishCurrentFrame(positionProvenance(3), seekEvidence(other, 3)); } },
        { "movement with step evidence",
            [&](auto& p) { p.publishAppDrivenMovementFrame(movementProvenance(3), stepEvidence(domain, 3)); } },
        { "movement target off",
            [&](auto& p) { p.publishAppDrivenMovementFrame(movementProvenance(3), seekEvidence(domain, 3.04)); } },
    };
    TraceCapture trace;
    for (const auto& entry : cases) {
        // A valid capture is put in place before each bad request, which shows that a refused
        // request does not push out the one already expected.
        const auto standing = positionProvenance(1);
        pipeline->publishCurrentFrame(standing, seekEvidence(domain, 1));
        rejected.clear();
        entry.request(*pipeline);
        // Read before events are processed, so that it shows the effect of the request alone and
        // not of work that was still queued.
        const auto kept = lease().expectedCapture;
        QCoreApplication::processEvents();
        EXPECT_EQ(rejected.size(), 1u) << entry.name;
        ASSERT_TRUE(kept) << entry.name;
        EXPECT_EQ(kept->provenance, Provenance::position(standing)) << entry.name << ": the lease keeps what it had";
    }
    // One trace record for each case: the standing captures, which are valid, add none.
    EXPECT_EQ(trace.stop({ "render.captureEvidenceRejected" }).size(), cases.size());
}

TEST_F(CausalCapture, MovementFrameFromAMediaLoadEvidenceIsPinnedByItsOwner)
{
    // The hold comes first because pinning is reserved for the owner that has it. Evidence from a
    // media load is good enough for a movement frame, while step evidence is refused in the table
    // above.
    const auto owner = Owner::logicalClock(transportToken(1));
    pipeline->holdPresentation(owner);
    const auto provenance = movementProvenance(0.4);
    pipeline->publishAppDrivenMovementFrame(provenance, loadEvidence(domain, 0.4));
    run();
    ASSERT_EQ(movementFrames, (std::vector<std::uint64_t> { 2 }));
    EXPECT_TRUE(rejected.empty());
    // The same kind of owner with another transport token is a different owner, and its attempt
    // must leave the frame for the real one.
    EXPECT_FALSE(pipeline->pinAppDrivenMovementLease(Owner::logicalClock(transportToken(2)), provenance, 2));
    EXPECT_TRUE(pipeline->pinAppDrivenMovementLease(owner, provenance, 2));
    // Pinning moves both the held and the published picture to the captured slot, so the screen
    // and the latest publication agree.
    EXPECT_EQ(state().heldPresentationSlot, 1);
    EXPECT_EQ(state().publishedSlot, 1);
}

TEST_F(CausalCapture, StaleCaptureIsRejectedOnceAndOnlyTheLiveOne)
{
    const auto first = positionProvenance(1);
    const auto second = positionProvenance(2);
    pipeline->publishCurrentFrame(first, seekEvidence(domain, 1));
    pipeline->publishCurrentFrame(second, seekEvidence(domain, 2));
    // Both requests passed their checks while the revision was current. The second goes stale only
    // now, so it is the render and not the request that has to notice it.
    domain->invalidate();
    TraceCapture trace;
    run();
    ASSERT_EQ(rejected.size(), 1u);
    EXPECT_EQ(rejected[0].provenance, Provenance::position(second)) << "the replaced capture is never reported";
    EXPECT_TRUE(positionFrames.empty());
    // A stale capture uses up no serial and leaves an empty lease, exactly as if it had not been
    // requested.
    EXPECT_EQ(state().publicationSerial, 1u);
    EXPECT_EQ(lease(), CausalFramePublicationLease {});
    EXPECT_EQ(trace.stop({ "render.captureEvidenceRejected" }).size(), 1u);

    // A later frame must not bring the rejection up a second time.
    renderFrame();
    QCoreApplication::processEvents();
    EXPECT_EQ(rejected.size(), 1u);
}

TEST_F(CausalCapture, ACaptureWhoseRenderFailsIsRejectedAndLeavesTheLease)
{
    // The forced render of the capture fails for want of a texture. On a
    // paused engine no further update would come for it: its requester
    // hears at once, and the next frame is an ordinary one.
    script->allocationSucceeds = false;
    pipeline->publishCurrentFrame(positionProvenance(1), seekEvidence(domain, 1));
    run();
    EXPECT_TRUE(positionFrames.empty());
    ASSERT_EQ(rejected.size(), 1u);
    EXPECT_EQ(rejected[0].provenance, Provenance::position(positionProvenance(1)));
    EXPECT_EQ(lease(), CausalFramePublicationLease {});

    script->allocationSucceeds = true;
    // The failed render took no serial, so this frame follows serial 1 directly as 2. The lease is
    // empty by now, so the frame is not reported as a position frame.
    EXPECT_EQ(renderFrame(), 2u);
    EXPECT_TRUE(positionFrames.empty());
    EXPECT_EQ(rejected.size(), 1u);
}

TEST_F(CausalCapture, MediaLoadCaptureTakesOnlyAnIdleLeaseOfItsDomain)
{
    // The evidence is built by a function so that it is made after the arrangement has run, in the
    // state the case describes.
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::function<MPVDecoderFrameEvidence()> evidence;
        bool installed;
    };
    const auto other = makeDomain();
    const auto waiting = positionProvenance(1);
    // The first two cases occupy the lease in its two forms, as an expected capture and, after
    // run(), as a waiting publication. The last one is installed although the engine was playing:
    // a media load does not ask for paused evidence as a position capture does.
    const std::vector<Case> cases {
        { "a capture is expected",
            [&] { pipeline->publishCurrentFrame(positionProvenance(1), seekEvidence(domain, 1)); },
            [&] { return loadEvidence(domain, 0); }, false },
        { "a publication waits",
            [&] {
                pipeline->publishCurrentFrame(waiting, seekEvidence(domain, 1));
                run();
            },
            [&] { return loadEvidence(domain, 0); }, false },
        { "another domain", [] {}, [&] { return loadEvidence(other, 0); }, false },
        { "taken while playing", [] {},
            [&] {
                auto evidence = loadEvidence(domain, 0);
                evidence.paused = false;
                return evidence;
            },
            true },
    };
    for (const auto& entry : cases) {
        // Empties the lease left by the case before, so that the order of the cases does not
        // matter.
        FramePipelineTestAccess::withState(*pipeline, [](FramePipelineState& current) { current.causalPublicationLease.reset(); });
        entry.arrange();
        // Taken after the arrangement, since a refused capture must leave just that state behind.
        const auto before = lease();
        rejected.clear();
        pipeline->captureMediaLoadFrame(mediaSession(2), entry.evidence());
        QCoreApplication::processEvents();
        // A media load capture that is turned away is dropped in silence, unlike a position
        // request, whose requester is told.
        EXPECT_TRUE(rejected.empty()) << entry.name;
        if (entry.installed)
            EXPECT_EQ(lease().expected(), Provenance::mediaLoad(mediaSession(2))) << entry.name;
        else
            EXPECT_EQ(lease(), before) << entry.name;
    }
}

TEST_F(CausalCapture, MediaLoadFrameIsAcceptedOnlyWhileItsRevisionIsCurrent)
{
    // Made before the revision moves on, while the evidence below is made after it. The two
    // describe the same load at 0 and differ in revision.
    const auto stale = loadEvidence(domain, 0);
    domain->invalidate();
    const auto evidence = loadEvidence(domain, 0);
    const auto owner = Owner::mediaReplacement();
    pipeline->holdPresentation(owner);
    pipeline->captureMediaLoadFrame(mediaSession(2), evidence);
    run();
    ASSERT_EQ(mediaLoadFrames, (std::vector<std::optional<std::uint64_t>> { 2 }));

    // Session, serial and owner are right here, so the old revision alone causes the refusal. The
    // frame stays in the lease and the next call can still take it.
    EXPECT_FALSE(pipeline->acceptMediaLoadFrame(mediaSession(2), 2, owner, stale));
    EXPECT_TRUE(lease().publication.has_value());
    EXPECT_TRUE(pipeline->acceptMediaLoadFrame(mediaSession(2), 2, owner, evidence));
    EXPECT_EQ(state().heldPresentationSlot, 1);
    EXPECT_EQ(state().publishedSlot, 1);
}

TEST_F(CausalCapture, DiscardingAWaitingFrameWakesABlockedRenderLoop)
{
    const auto provenance = positionProvenance(1);
    pipeline->publishCurrentFrame(provenance, seekEvidence(domain, 1));
    run();
    ASSERT_EQ(lease().protectedSlot(), 1);
    // Slot 0 is published and slot 1 is leased; readers on 2, 3 and 4 leave the renderer no slot
    // to write to.
    FramePipelineTestAccess::withState(*pipeline, [](FramePipelineState& current) {
        for (FrameSlotIndex slot : { 2, 3, 4 })
            current.slot(slot).readers = 1;
    });
    pipeline->requestRender(context);
    run();
    EXPECT_EQ(state().publicationSerial, 2u) << "every slot is protected";

    // No new render is requested here. Discarding frees slot 1, and the request that was blocked
    // must go ahead by itself, giving serial 3 in slot 1.
    pipeline->discardPositionPublications(provenance.token);
    run();
    EXPECT_EQ(state().publicationSerial, 3u) << "rendered at once, not after the retry delay";
    EXPECT_EQ(slotOf(3), 1);
}

// The acceptance rules on the pipeline's state: a causal frame published
// into slot 2 as serial 5 waits while slot 0 is the latest publication.
TEST(CausalFrameCaptureRules, AcceptPinAndRetainFollowTheHoldOwner)
{
    enum class Operation { accept,
        pin,
        retain };
    // The first fields set up the hold, the middle ones describe the call, and the rest give the
    // expected state afterwards.
    struct Case {
        std::string name;
        Operation operation;
        std::optional<Owner> holder;
        std::optional<FrameSlotIndex> held;
        std::optional<FrameSlotIndex> retained;
        std::optional<Owner> requester;
        bool sameProvenance;
        bool result;
        std::optional<FrameSlotIndex> published, heldAfter, retainedAfter;
        bool stillWaiting;
    };
    const auto navigation = Owner::frameNavigation();
    const auto step = Owner::nativeFrameStep();
    // Typed empty values, which keep the rows of the table short.
    const std::optional<Owner> none;
    const std::optional<FrameSlotIndex> no;
    using Op = Operation;
    // name, operation, holder, held, retained, requester, same provenance,
    // result, then published, held and retained after, publication waiting
    const std::vector<Case> cases {
        { "accept without owner under a hold", Op::accept, navigation, 0, no, none, true, true, 2, 0, no, false },
        { "accept for an owner nobody holds", Op::accept, none, no, no, navigation, true, false, 0, no, no, true },
        { "accept for another owner", Op::accept, step, 0, no, navigation, true, false, 0, 0, no, true },
        { "accept for the owner", Op::accept, navigation, 0, 2, navigation, true, true, 2, 2, no, false },
        { "accept another provenance", Op::accept, none, no, no, none, false, false, 0, no, no, true },
        { "pin for the owner", Op::pin, navigation, 0, 3, navigation, true, true, 2, 2, 3, false },
        { "pin without a hold", Op::pin, none, no, no, navigation, true, false, 0, no, no, true },
        { "retain beside the held picture", Op::retain, navigation, 0, no, navigation, true, true, 0, 0, 2, false },
        { "retain with nothing held", Op::retain, navigation, no, 3, navigation, true, true, 0, no, 2, false },
        { "retain the held picture", Op::retain, navigation, 2, no, navigation, true, false, 0, 2, no, false },
        { "retain for another owner", Op::retain, step, 0, no, navigation, true, false, 0, 0, no, true },
    };
    const auto domain = makeDomain();
    const auto provenance = Provenance::position(positionProvenance(1));
    // Same target and stage with another attempt, the smallest difference that must still count as
    // another provenance.
    const auto differing = Provenance::position(positionProvenance(1, PositionPublicationStage::exact, attempt(4)));
    for (const auto& entry : cases) {
        FramePipelineState state;
        // Serial and slot agree between the slot contents and the lease: serial 5 lies in slot 2,
        // and 4 is the older frame in slot 0.
        state.slot(0).content = FrameSlotContent::published(4);
        state.slot(2).content = FrameSlotContent::published(5);
        state.publishedSlot = 0;
        state.causalPublicationLease.publication = { provenance, seekEvidence(domain, 1), 2, 5 };
        if (entry.holder)
            state.presentationHold.acquire(*entry.holder);
        state.heldPresentationSlot = entry.held;
        state.retainedPresentationSlot = entry.retained;
        const auto& asked = entry.sameProvenance ? provenance : differing;
        bool result = false;
        switch (entry.operation) {
        case Operation::accept:
            result = CausalFrameCaptures::accept(state, entry.requester, asked, 5);
            break;
        // Pin and retain need an owner, so the requester is dereferenced. A row with one of these
        // operations must therefore name one.
        case Operation::pin:
            result = CausalFrameCaptures::pin(state, *entry.requester, asked, 5);
            break;
        case Operation::retain:
            result = CausalFrameCaptures::retain(state, *entry.requester, asked, 5);
            break;
        }
        // These checks do not stop the loop, so one run reports each row that fails.
        EXPECT_EQ(result, entry.result) << entry.name;
        EXPECT_EQ(state.publishedSlot, entry.published) << entry.name;
        EXPECT_EQ(state.heldPresentationSlot, entry.heldAfter) << entry.name;
        EXPECT_EQ(state.retainedPresentationSlot, entry.retainedAfter) << entry.name;
        EXPECT_EQ(state.causalPublicationLease.publication.has_value(), entry.stillWaiting) << entry.name;
    }
}

TEST(CausalFrameCaptureRules, DiscardsReachOnlyTheirOwnRequester)
{
    const auto domain = makeDomain();
    const auto position = positionProvenance(1);
    const auto movement = movementProvenance(1);
    const auto evidence = seekEvidence(domain, 1);
    struct Case {
        std::string name;
        Provenance provenance;
        std::function<void(FramePipelineState&)> discard;
        bool cleared;
    };
    // Same session as the frame's own tokens but generation 2, so a discard that looked at the
    // session alone would wrongly clear the frame.
    const auto otherPosition = PositionOperationToken(mediaSession(1), PositionOperationGeneration(2));
    const auto otherPreview = PreviewOperationToken(mediaSession(1), TransportGeneration(1), PreviewGeneration(2));
    // The overload is chosen by the token's type, so a preview token must leave a position frame
    // alone even in the same session. In the last two cases serial 5 matches both times; the
    // evidence decides, and evidence from a freshly made domain must not clear the frame.
    const std::vector<Case> cases {
        { "position token", Provenance::position(position),
            [&](auto& state) { CausalFrameCaptures::discard(state, position.token); }, true },
        { "another position generation", Provenance::position(position),
            [&](auto& state) { CausalFrameCaptures::discard(state, otherPosition); }, false },
        { "preview token against a position frame", Provenance::position(position),
            [&](auto& state) { CausalFrameCaptures::discard(state, movement.request); }, false },
        { "preview token", Provenance::appDrivenMovement(movement),
            [&](auto& state) { CausalFrameCaptures::discard(state, movement.request); }, true },
        { "another preview generation", Provenance::appDrivenMovement(movement),
            [&](auto& state) { CausalFrameCaptures::discard(state, otherPreview); }, false },
        { "serial under the same revision", Provenance::position(position),
            [&](auto& state) { state.causalPublicationLease.discardPublication(5, evidence); }, true },
        { "serial under another domain", Provenance::position(position),
            [&](auto& state) { state.causalPublicationLease.discardPublication(5, seekEvidence(makeDomain(), 1)); }, false },
    };
    for (const auto& entry : cases) {
        FramePipelineState state;
        // Only the lease is filled in, as that is where the discards look for the frame's
        // provenance, evidence and serial.
        state.causalPublicationLease.publication = { entry.provenance, evidence, 2, 5 };
        entry.discard(state);
        EXPECT_EQ(!state.causalPublicationLease.publication, entry.cleared) << entry.name;
    }
}

} // namespace
} // namespace orvan
