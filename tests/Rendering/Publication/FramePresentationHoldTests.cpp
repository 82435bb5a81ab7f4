/*
 * Checks who may freeze the picture on screen, which picture is frozen, and what is shown once the
 * hold ends. The first group of tests calls the hold rules directly on a plain state value, while
 * the second drives a real pipeline, so that rendering, drawing callbacks and traces take part. A
 * hold freezes the picture recorded as drawn, so a test has to record a draw before it holds if it
 * expects a held slot. Slots are indexes and serials number publications, and the two are easily
 * confused: in the first group slot 1 carries serial 2.
 */
#include "DecoderTestSupport.hpp"
#include "FramePipelineFixture.hpp"
#include "FramePipelineTestAccess.hpp"
#include "Rendering/Publication/FramePresentationHolds.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;
using Owner = FramePresentationHoldOwner;
using Holds = FramePresentationHolds;

// Typed as an optional slot, so it compares directly with the state's slot fields and can fill the
// slot columns of the case tables.
const std::optional<FrameSlotIndex> noSlot;

// The generation is part of the owner's identity: owners built from generations 1 and 2 are
// different, and one cannot release the other's hold.
Owner positionOwner(std::uint64_t generation = 1)
{
    return Owner::positionOperation(PositionOperationToken(mediaSession(1), PositionOperationGeneration(generation)));
}

// Has no default generation because its caller counts generations up to get a distinct owner on
// each pass.
Owner scrubbingOwner(std::uint64_t generation)
{
    return Owner::scrubbing(PositionOperationToken(mediaSession(1), PositionOperationGeneration(generation)));
}

// A native-step preview as the scrub cache shows it: a new publication in
// its own slot, held in place of the picture the step started from.
void showStepPreview(FramePipelineState& state, FrameSlotIndex slot, double position)
{
    // Incremented before use, so the first preview after the five initial publications gets serial
    // 6 and the next one 7.
    const auto serial = ++state.publicationSerial;
    // Only the first preview of a step records where to roll back to. A second preview finds the
    // slot set and leaves it, otherwise a rollback would end on the first preview instead of the
    // original picture.
    if (!state.stepRollbackSlot)
        state.stepRollbackSlot = state.heldPresentationSlot;
    // The origin names the native step as the preview's owner, which is how a drawn picture is
    // later told apart from an ordinary frame with the same serial.
    state.slot(slot).content = FrameSlotContent::published(
        serial, FramePublicationOrigin::cachedScrubPreview(Owner::nativeFrameStep()), FramePublicationUpdate::newFrame);
    // Only the held slot moves. The latest publication's slot and the record of what was drawn
    // stay as they were, so callers record the draw themselves when the preview is meant to be on
    // screen.
    state.heldPresentationSlot = slot;
    // Keyed by serial and not by slot, since a slot can be written again while the position
    // belongs to one publication.
    state.sampledPositions[serial] = position;
}

// The pipeline's state with serial n + 1 in slot n for every slot, the last
// one the latest publication, and the picture of `drawn` on the main surface.
class HoldRules : public ::testing::Test {
protected:
    HoldRules()
    {
        for (FrameSlotIndex slot = 0; slot < 5; ++slot)
            state.slot(slot).content = FrameSlotContent::published(static_cast<std::uint64_t>(slot) + 1);
        state.publicationSerial = 5;
        state.publishedSlot = 4;
    }
    // The serial is looked up at the time of the call, so the slot must already hold the
    // publication that the test wants recorded.
    void draw(FrameSlotIndex slot) { state.drawnPresentation.record(FramePresentationSurface::main, slot, Holds::serialIn(state, slot)); }

    FramePipelineState state;
};

// Runs the same crowded state past four owners: each hold must freeze the drawn slot and clear the
// reserve, the rollback and the lease, while the movement token survives for two of the owners
// only.
TEST_F(HoldRules, HoldFreezesWhatTheViewerSawAndDropsWhatTheOwnerDoesNotKeep)
{
    const auto token = transportToken(3);
    // The flag tells whether the movement token is still there after the hold: the logical clock
    // and the engine-driven transition keep it, a seek and a frame step lose it.
    const std::vector<std::pair<Owner, bool>> owners {
        { positionOwner(), false },
        { Owner::nativeFrameStep(), false },
        { Owner::logicalClock(token), true },
        { Owner::engineDrivenTransition(token), true },
    };
    const auto domain = makeDomain();
    // Restored at the top of each pass, since a hold left over from the previous owner would turn
    // the next first hold into a repeated one.
    const auto initial = state;
    for (const auto& [owner, keepsToken] : owners) {
        const auto description = std::string(owner.diagnosticsDescription());
        state = initial;
        // Slots 1, 2, 3 and 4 are the drawn, reserved, rollback and latest pictures, all
        // different, so a wrong choice shows in the result.
        draw(1);
        state.retainedPresentationSlot = 2;
        state.stepRollbackSlot = 3;
        state.movementToken = token;
        state.causalPublicationLease.expect(CausalFramePublicationProvenance::mediaLoad(mediaSession(1)), loadEvidence(domain, 0));

        const auto first = Holds::hold(state, owner);
        EXPECT_TRUE(first.transitioned) << description;
        // The three values are the held, latest and drawn serials. Slot 1 was drawn, giving 2, and
        // slot 4 is the latest, giving 5.
        EXPECT_EQ(first.hold, (FramePresentationHold { 2, 5, 2 })) << description << ": the drawn picture, not the latest";
        EXPECT_EQ(state.heldPresentationSlot, 1) << description;
        EXPECT_EQ(state.retainedPresentationSlot, noSlot) << description;
        EXPECT_EQ(state.stepRollbackSlot, noSlot) << description;
        EXPECT_EQ(state.causalPublicationLease, CausalFramePublicationLease {}) << description;
        EXPECT_EQ(state.movementToken.has_value(), keepsToken) << description;

        // The screen moves on to slot 4 while the hold stands. Holding again must not freeze that
        // picture: the held serial stays 2 and only the drawn one changes to 5.
        draw(4);
        const auto again = Holds::hold(state, owner);
        EXPECT_FALSE(again.transitioned) << description;
        EXPECT_EQ(state.heldPresentationSlot, 1) << description << ": a new owner inherits the picture";
        EXPECT_EQ(again.hold, (FramePresentationHold { 2, 5, 5 })) << description;
    }
}

// While the media replacement holds, other owners can neither take the hold, release it nor have
// it passed to them.
TEST_F(HoldRules, MediaReplacementHoldIsOnlyEndedByItself)
{
    draw(1);
    Holds::hold(state, Owner::mediaReplacement());
    // A refused hold still reports the serials, so a caller has to read the transitioned flag and
    // not take a filled result for success.
    const auto refused = Holds::hold(state, positionOwner());
    EXPECT_FALSE(refused.transitioned);
    EXPECT_EQ(refused.hold, (FramePresentationHold { 2, 5, 2 })) << "the serials come back all the same";
    EXPECT_EQ(state.presentationHold.owner, Owner::mediaReplacement());
    // An absent requester can end a seek's hold, as the release table below shows, but not this
    // one.
    EXPECT_FALSE(Holds::release(state, std::nullopt, false));
    EXPECT_FALSE(Holds::release(state, positionOwner(), false));
    EXPECT_FALSE(Holds::transfer(state, positionOwner(), Owner::frameNavigation(), std::nullopt));
    // Refused even though the current holder is named correctly: this hold can be released but not
    // transferred.
    EXPECT_FALSE(Holds::transfer(state, Owner::mediaReplacement(), Owner::frameNavigation(), std::nullopt));
    EXPECT_EQ(state.presentationHold.owner, Owner::mediaReplacement());

    EXPECT_TRUE(Holds::release(state, Owner::mediaReplacement(), true));
    EXPECT_FALSE(state.presentationHold.isHeld());
    EXPECT_EQ(state.publishedSlot, 4) << "the latest publication is drawn next";
}

// Covers which slot becomes the published one when a hold ends. A rollback slot wins, then
// navigation falls back on the drawn picture and a seek on its held one, and the latest
// publication stays if none of these applies or the caller asks for it.
TEST_F(HoldRules, ReleaseKeepsTheRollbackThenTheDrawnThenTheHeldPicture)
{
    // An empty holder means that no hold is in place, and an empty requester that the release
    // names no owner. The published column is the expected slot, where 4 is the untouched latest
    // publication.
    struct Case {
        std::string name;
        std::optional<Owner> holder;
        std::optional<Owner> requester;
        bool showLatest;
        std::optional<FrameSlotIndex> rollback, drawn, held;
        std::optional<FrameSlotIndex> published;
        bool transitioned;
    };
    const auto navigation = Owner::frameNavigation();
    const auto step = Owner::nativeFrameStep();
    // Drawn and held slots mostly differ so that the choice is visible. With 2 drawn and 3 held,
    // navigation publishes 2; with nothing drawn it does not use the held 3 but stays on 4. With
    // nobody holding, even a rollback to slot 0 is ignored.
    const std::vector<Case> cases {
        { "a seek keeps its held picture", positionOwner(), positionOwner(), false, noSlot, 2, 1, 1, true },
        { "a seek lets the latest through", positionOwner(), positionOwner(), true, noSlot, 2, 1, 4, true },
        { "navigation keeps the drawn, not the pinned", navigation, navigation, false, noSlot, 2, 3, 2, true },
        { "a step rolls back", step, step, false, 0, 3, 3, 0, true },
        { "the rollback comes first for any owner", positionOwner(), positionOwner(), false, 0, 2, 1, 0, true },
        { "an absent requester ends a seek on its picture", positionOwner(), std::nullopt, false, noSlot, 2, 1, 1, true },
        { "an absent requester with nothing held", std::nullopt, std::nullopt, false, 0, 2, 1, 4, false },
        { "a hold that never had a picture", positionOwner(), positionOwner(), false, noSlot, noSlot, noSlot, 4, true },
        { "navigation before anything was drawn", navigation, navigation, false, noSlot, noSlot, 3, 4, true },
    };
    const auto initial = state;
    for (const auto& entry : cases) {
        state = initial;
        if (entry.holder)
            state.presentationHold.acquire(*entry.holder);
        state.stepRollbackSlot = entry.rollback;
        state.heldPresentationSlot = entry.held;
        // Set in every case, so that the check for an emptied reserve below has something to
        // clear.
        state.retainedPresentationSlot = 2;
        if (entry.drawn)
            draw(*entry.drawn);

        const auto facts = Holds::release(state, entry.requester, entry.showLatest);
        // An empty result means the release was refused. An accepted release that found no hold
        // still returns facts, with the transitioned flag false.
        ASSERT_TRUE(facts) << entry.name;
        EXPECT_EQ(facts->transitioned, entry.transitioned) << entry.name;
        // Follows the held slot and not the holder: in the case where nobody holds, slot 1 is
        // still reported as serial 2 and then cleared.
        EXPECT_EQ(facts->releasedHeldSerial, entry.held ? std::optional<std::uint64_t>(*entry.held + 1) : std::nullopt)
            << entry.name;
        EXPECT_EQ(state.publishedSlot, entry.published) << entry.name;
        EXPECT_FALSE(state.presentationHold.isHeld()) << entry.name;
        EXPECT_EQ(state.heldPresentationSlot, noSlot) << entry.name;
        EXPECT_EQ(state.retainedPresentationSlot, noSlot) << entry.name;
        EXPECT_EQ(state.stepRollbackSlot, noSlot) << entry.name;
    }

    // The same kind of owner from a later generation is a stranger to this hold, so its release
    // changes nothing and slot 1 stays held.
    state.presentationHold.acquire(positionOwner(1));
    state.heldPresentationSlot = 1;
    EXPECT_FALSE(Holds::release(state, positionOwner(2), false)) << "another operation's release";
    EXPECT_EQ(state.heldPresentationSlot, 1);
}

// Follows one hold through pinning, reserving and three transfers, with calls from a wrong owner
// in between that must leave the state alone.
TEST_F(HoldRules, PinRetainAndTransferActOnlyForTheOwner)
{
    draw(0);
    const auto owner = positionOwner();
    Holds::hold(state, owner);
    // Pin and retain take serials, not slots. Serial 3 lives in slot 2, which is why the checks
    // below expect 2.
    EXPECT_FALSE(Holds::pin(state, Owner::frameNavigation(), 3));
    EXPECT_FALSE(Holds::pin(state, owner, 99)) << "no slot holds it";
    EXPECT_TRUE(Holds::retain(state, owner, 3));
    EXPECT_EQ(state.retainedPresentationSlot, 2);
    // Pinning replaces both the held picture and the published slot, so ending the hold later
    // cannot jump back to slot 4 on its own.
    EXPECT_TRUE(Holds::pin(state, owner, 3));
    EXPECT_EQ(state.heldPresentationSlot, 2);
    EXPECT_EQ(state.publishedSlot, 2);
    EXPECT_EQ(state.retainedPresentationSlot, noSlot) << "the pinned picture is no longer in reserve";
    // The held picture is already protected by the hold, so keeping it in reserve as well is
    // refused and the reserve stays empty.
    EXPECT_FALSE(Holds::retain(state, owner, 3)) << "the held picture";
    EXPECT_FALSE(Holds::retain(state, Owner::frameNavigation(), 2));
    EXPECT_TRUE(Holds::retain(state, owner, 2));
    // Discarding reports nothing back, so the slot itself shows that a call by another owner was
    // ignored.
    Holds::discardRetained(state, Owner::frameNavigation());
    EXPECT_EQ(state.retainedPresentationSlot, 1);

    struct Case {
        std::string name;
        std::optional<std::uint64_t> retaining;
        std::optional<FrameSlotIndex> retained;
    };
    // The reserve is slot 1, which carries serial 2. A transfer that asks to retain 2 keeps it,
    // while 4 or no serial at all empties it.
    const std::vector<Case> cases {
        { "retaining the reserve's serial", 2, 1 },
        { "retaining another serial", 4, noSlot },
        { "retaining nothing", std::nullopt, noSlot },
    };
    std::uint64_t generation = 10;
    for (const auto& entry : cases) {
        state.retainedPresentationSlot = 1;
        state.stepRollbackSlot = 0;
        // Each pass takes over from the owner the previous pass installed, so the hold goes from
        // the seek to scrubbing generations 11, 12 and 13 without ever being released.
        const auto from = *state.presentationHold.owner;
        const auto to = scrubbingOwner(++generation);
        EXPECT_TRUE(Holds::transfer(state, from, to, entry.retaining)) << entry.name;
        EXPECT_EQ(state.presentationHold.owner, to) << entry.name;
        EXPECT_EQ(state.retainedPresentationSlot, entry.retained) << entry.name;
        EXPECT_EQ(state.stepRollbackSlot, noSlot) << entry.name;
        // Slot 2 was pinned before the loop and survives all the transfers: ownership changes
        // hands, the picture does not.
        EXPECT_EQ(state.heldPresentationSlot, 2) << entry.name;
    }
    // The seek lost the hold in the first transfer, so its old identity no longer authorises
    // anything.
    EXPECT_FALSE(Holds::transfer(state, owner, Owner::frameNavigation(), std::nullopt)) << "no longer the owner";
    Holds::discardRetained(state, *state.presentationHold.owner);
    EXPECT_EQ(state.retainedPresentationSlot, noSlot);
}

// A settled pause may hold only if nobody else does, the expected serial is still the latest, and
// that publication is the one on screen.
TEST_F(HoldRules, SettledPauseHoldNeedsTheNewestPublicationOnScreen)
{
    struct Case {
        std::string name;
        bool held;
        std::uint64_t expected;
        std::optional<FrameSlotIndex> drawn;
        bool holds;
    };
    // The latest serial is 5, in slot 4. Expecting 4 with slot 3 drawn fails although the expected
    // picture is on screen, because a newer one exists.
    const std::vector<Case> cases {
        { "the newest is drawn", false, 5, 4, true },
        { "a newer one was published", false, 4, 3, false },
        { "the newest is not drawn yet", false, 5, 3, false },
        { "nothing drawn", false, 5, noSlot, false },
        { "someone holds", true, 5, 4, false },
    };
    for (const auto& entry : cases) {
        // Cleared by hand because the first case succeeds and would otherwise leave its owner and
        // drawn picture to the cases that follow.
        state.presentationHold.reset();
        state.drawnPresentation.reset();
        state.heldPresentationSlot.reset();
        state.retainedPresentationSlot = 1;
        if (entry.held)
            state.presentationHold.acquire(Owner::frameNavigation());
        if (entry.drawn)
            draw(*entry.drawn);
        const auto hold = Holds::holdSettledPause(state, Owner::settledPause(7), entry.expected);
        EXPECT_EQ(hold.has_value(), entry.holds) << entry.name;
        // A refusal must have no side effects, so the reserve set above has to be still in place.
        if (!entry.holds) {
            EXPECT_EQ(state.retainedPresentationSlot, 1) << entry.name;
            continue;
        }
        // Held, latest and drawn agree by necessity, since the hold is granted only when the
        // newest publication is the drawn one.
        EXPECT_EQ(*hold, (FramePresentationHold { 5, 5, 5 }));
        EXPECT_EQ(state.presentationHold.owner, Owner::settledPause(7));
        EXPECT_EQ(state.heldPresentationSlot, 4);
        EXPECT_EQ(state.retainedPresentationSlot, noSlot);
    }
}

// Steps twice from slot 0 and checks that the way back leads there and not to the first preview,
// and that reports about previews follow the screen.
TEST_F(HoldRules, TwoStepPreviewsRollBackToTheFrameBeforeTheFirst)
{
    draw(0);
    Holds::hold(state, Owner::nativeFrameStep());
    showStepPreview(state, 1, 1.04);
    draw(1);
    // Serial 7 is now held in slot 2 but only serial 6 in slot 1 has been drawn, so the check that
    // follows can tell the two apart.
    showStepPreview(state, 2, 1.08);
    EXPECT_EQ(Holds::drawnStepPreview(state), (DrawnStepPreview { 6, 1.04 })) << "what is on screen, not what is held";
    draw(2);
    EXPECT_EQ(state.stepRollbackSlot, 0);
    EXPECT_EQ(Holds::drawnStepPreview(state), (DrawnStepPreview { 7, 1.08 }));

    // Restoring only changes which slot is held; the caller still has to draw it. That is why the
    // result is true until slot 0 is recorded as drawn, and false after.
    EXPECT_TRUE(Holds::restoreStepOrigin(state));
    EXPECT_EQ(state.heldPresentationSlot, 0);
    draw(0);
    EXPECT_FALSE(Holds::restoreStepOrigin(state)) << "the origin is on screen already";
    EXPECT_EQ(Holds::drawnStepPreview(state), std::nullopt);
    ASSERT_TRUE(Holds::release(state, Owner::nativeFrameStep(), false));
    EXPECT_EQ(state.publishedSlot, 0);
}

// Each case breaks one condition of an otherwise valid preview and expects it to be no longer
// recognised.
TEST_F(HoldRules, DrawnStepPreviewIsOnlyTheNativeStepsOwnPreview)
{
    struct Case {
        std::string name;
        std::function<void(FramePipelineState&)> spoil;
    };
    // The ordinary frame reuses serial 6 in the same slot, so only its origin differs: a matching
    // slot and serial are not enough.
    const std::vector<Case> cases {
        { "another owner", [](auto& s) { s.presentationHold.owner = Owner::frameNavigation(); } },
        { "no rollback", [](auto& s) { s.stepRollbackSlot.reset(); } },
        { "its slot was reused", [](auto& s) { s.slot(1).content = FrameSlotContent::vacant(); } },
        { "an ordinary frame", [](auto& s) { s.slot(1).content = FrameSlotContent::published(6); } },
        { "no sampled position", [](auto& s) { s.sampledPositions.clear(); } },
    };
    for (const auto& entry : cases) {
        // A copy, so the damage done by one case never reaches the next.
        FramePipelineState current = state;
        // Recorded by hand because the fixture's draw helper writes to the member state and not to
        // this copy. The later record uses serial 6, the one after the initial five.
        current.drawnPresentation.record(FramePresentationSurface::main, 0, 1);
        Holds::hold(current, Owner::nativeFrameStep());
        showStepPreview(current, 1, 2.0);
        current.drawnPresentation.record(FramePresentationSurface::main, 1, 6);
        // Proves that the preview was valid before it is spoiled, without which an empty result
        // afterwards would prove nothing.
        ASSERT_TRUE(Holds::drawnStepPreview(current)) << entry.name;
        entry.spoil(current);
        EXPECT_EQ(Holds::drawnStepPreview(current), std::nullopt) << entry.name;
    }
}

TEST_F(HoldRules, TraceSnapshotAndInitialPictureNameTheOwner)
{
    // With neither a hold nor a draw, only the latest serial is known, and the presentation is
    // named after the engine's latest frame.
    EXPECT_EQ(Holds::traceSnapshot(state), (FramePresentationTraceSnapshot { std::nullopt, 5, std::nullopt, "mpvLatest" }));
    draw(3);
    Holds::hold(state, Owner::logicalClock(transportToken(1)));
    EXPECT_EQ(Holds::traceSnapshot(state), (FramePresentationTraceSnapshot { 4, 5, 4, "appDriven" }));
    state.retainedPresentationSlot = 1;
    // A filled reserve counts as an initial picture only under a media replacement, so changing
    // the owner alone flips the answer.
    EXPECT_FALSE(Holds::hasRetainedInitialPicture(state));
    state.presentationHold.owner = Owner::mediaReplacement();
    EXPECT_TRUE(Holds::hasRetainedInitialPicture(state));
}

class PresentationHold : public FramePipelineFixture { };

// Reveals a chosen publication instead of the latest one, and checks the trace left by each step.
// A serial whose slot has been written again cannot be shown, so the hold has to stay.
TEST_F(PresentationHold, RevealWaitsForAPublicationStillInASlot)
{
    TraceCapture trace;
    const auto owner = Owner::engineDrivenTransition(transportToken(1));
    pipeline->holdPresentation(owner); // before anything was drawn
    pipeline->releasePresentation(owner, true);
    drawMain(0);
    pipeline->holdPresentation(owner);
    // Repeated on purpose: it must be traced too, but with the transitioned flag false.
    pipeline->holdPresentation(owner);
    // Produces serials 2, 3 and 4. Serial 1 stays held throughout, so its slot is kept while that
    // of serial 2 is used again.
    for (int frame = 0; frame < 3; ++frame)
        renderFrame();
    ASSERT_EQ(slotOf(2), std::nullopt) << "serial 2's slot was written again";

    EXPECT_FALSE(pipeline->revealPresentation(owner, 2));
    EXPECT_EQ(pipeline->presentationHoldOwner(), owner);
    // Refused for its owner although serial 4 is available. The record list below has a single
    // deferral, for serial 2, so this refusal leaves no trace.
    EXPECT_FALSE(pipeline->revealPresentation(Owner::frameNavigation(), 4));
    EXPECT_TRUE(pipeline->revealPresentation(owner, 3));
    EXPECT_EQ(pipeline->presentationHoldOwner(), std::nullopt);
    // Serial 3 becomes the published picture although 4 is newer: a reveal shows exactly what was
    // accepted.
    EXPECT_EQ(state().publishedSlot, slotOf(3));
    EXPECT_EQ(state().heldPresentationSlot, noSlot);

    const auto records = trace.stop({ "render.presentationHeld", "render.presentationReleased",
        "render.presentationRevealDeferred" });
    ASSERT_EQ(names(records), (std::vector<std::string> { "render.presentationHeld", "render.presentationReleased", "render.presentationHeld", "render.presentationHeld", "render.presentationRevealDeferred", "render.presentationReleased" }));
    // Nothing had been drawn at this first hold, so the drawn serial is null and the held serial
    // is left out of the payload altogether.
    EXPECT_EQ(records[0].payload, (PlaybackTracePayload { { "transitioned", true }, { "drawnSerial", PlaybackTraceValue::null() } }));
    EXPECT_EQ(records[2].payload,
        (PlaybackTracePayload { { "heldSerial", 1 }, { "transitioned", true }, { "drawnSerial", 1 } }));
    EXPECT_EQ(records[3].payload.at("transitioned"), PlaybackTraceValue(false));
    EXPECT_EQ(records[4].publicationSerial, 2u);
    EXPECT_TRUE(records[4].payload.empty());
    EXPECT_EQ(records[5].publicationSerial, 3u);
    EXPECT_EQ(records[5].payload, (PlaybackTracePayload { { "showLatest", false }, { "acceptedSerial", 3 }, { "latestSerial", 4 }, { "transitioned", true }, { "releasedHeldSerial", 1 }, { "drawnSerial", 1 } }));
}

// Ending a step by its own owner first makes the origin the held picture, has it drawn, and only
// then drops the hold.
TEST_F(PresentationHold, ReleasingAStepPreviewDrawsTheStepsOriginFirst)
{
    drawMain(0);
    pipeline->holdPresentation(Owner::nativeFrameStep());
    FramePipelineTestAccess::withState(*pipeline, [](FramePipelineState& current) {
        showStepPreview(current, 1, 1.04);
        showStepPreview(current, 2, 1.08);
    });
    drawMain(2);
    int draws = 0;
    // Reads the held slot when called, so it relies on being run while the hold is in place; after
    // the release that slot is empty and could not be dereferenced.
    const auto drawNow = [&] {
        ++draws;
        drawMain(*state().heldPresentationSlot);
    };
    EXPECT_FALSE(pipeline->releaseFramePresentation(Owner::frameNavigation(), false, drawNow));
    EXPECT_EQ(draws, 0) << "another owner's release undoes nothing";
    EXPECT_TRUE(pipeline->releaseFramePresentation(Owner::nativeFrameStep(), false, drawNow));
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(state().drawnPresentation.main->slot, 0) << "the origin was on screen before the hold ended";
    EXPECT_EQ(state().publishedSlot, 0);
}

// A step given up by what supersedes it keeps the preview on screen (the one
// drawn, not a later one only held), which is still known for what it is once
// the hold is gone.
TEST_F(PresentationHold, AStepPreviewKeptOnScreenOutlastsTheRelease)
{
    drawMain(0);
    pipeline->holdPresentation(Owner::nativeFrameStep());
    EXPECT_EQ(pipeline->keepDrawnStepPreview(), std::nullopt) << "no preview drawn";
    FramePipelineTestAccess::withState(*pipeline, [](FramePipelineState& current) {
        showStepPreview(current, 1, 1.04);
        showStepPreview(current, 2, 1.08);
    });
    // Slot 2 is held but slot 1 is on screen, so the picture to keep is the first preview at 1.04
    // and not the second at 1.08.
    drawMain(1);
    const auto kept = pipeline->keepDrawnStepPreview();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->sampledPosition, 1.04);
    int draws = 0;
    // Keeping the preview gave up the way back, so this release neither draws anything nor returns
    // to slot 0.
    EXPECT_TRUE(pipeline->releaseFramePresentation(Owner::nativeFrameStep(), false, [&] { ++draws; }));
    EXPECT_EQ(draws, 0) << "nothing to roll back";
    EXPECT_EQ(state().publishedSlot, 1);
    EXPECT_EQ(state().stepRollbackSlot, noSlot);
    // Found without a hold or a rollback slot, both of which the step preview lookup in the hold
    // rules depends on.
    EXPECT_EQ(pipeline->drawnCachedStepPicture(), kept);
}

// Passes the hold from the step to navigation with the preview as its picture, and returns an
// anchor made from the preview's sampled position and serial.
TEST_F(PresentationHold, StepPreviewOnScreenBecomesTheStartOfTracking)
{
    int redisplays = 0;
    const auto redisplay = [&] { ++redisplays; };
    drawMain(0);
    pipeline->holdPresentation(Owner::nativeFrameStep());
    EXPECT_EQ(pipeline->takeStepPreviewForTracking(redisplay), std::nullopt) << "no preview drawn";
    FramePipelineTestAccess::withState(*pipeline, [](FramePipelineState& current) {
        showStepPreview(current, 1, 1.04);
        // Fills the reserve so that the last check can show the handover empties it.
        current.retainedPresentationSlot = 3;
    });
    drawMain(1);

    const auto anchor = pipeline->takeStepPreviewForTracking(redisplay);
    EXPECT_EQ(anchor, (PlaybackTransportAnchor { .position = 1.04, .publicationSerial = 2, .pipelineLineageID = std::nullopt, .origin = PlaybackTransportAnchor::Origin::logicalPosition }));
    // One call in total, so the earlier attempt without a preview did not ask for a redisplay.
    EXPECT_EQ(redisplays, 1);
    const auto after = state();
    EXPECT_EQ(after.presentationHold.owner, Owner::frameNavigation());
    EXPECT_EQ(after.heldPresentationSlot, 1);
    EXPECT_EQ(after.publishedSlot, 1);
    EXPECT_EQ(after.stepRollbackSlot, noSlot);
    EXPECT_EQ(after.retainedPresentationSlot, noSlot);
}

// Blocks all five slots so that no render can start, then checks that the release itself sets the
// render loop going.
TEST_F(PresentationHold, ReleasingAHoldWakesABlockedRenderLoop)
{
    drawMain(0);
    const auto owner = positionOwner();
    pipeline->holdPresentation(owner);
    renderFrame(); // slot 1, the latest
    FramePipelineTestAccess::withState(*pipeline, [](FramePipelineState& current) {
        // Rendering under the hold may have filled the reserve. With it cleared, slot 0 is
        // protected as held, 1 as latest and drawn, 2 and 3 by readers, and 4 as the rollback.
        current.retainedPresentationSlot.reset();
        current.slot(2).readers = 1;
        current.slot(3).readers = 1;
        current.stepRollbackSlot = 4;
    });
    drawMain(1);
    pipeline->requestRender(context);
    run();
    ASSERT_EQ(state().publicationSerial, 2u) << "every slot is protected";
    // Ending the hold gives up both the held slot 0 and the rollback slot 4, which leaves the
    // waiting request somewhere to render.
    EXPECT_TRUE(pipeline->releasePresentation(owner, true));
    run();
    EXPECT_EQ(state().publicationSerial, 3u) << "rendered at once, not after the retry delay";
}

} // namespace
} // namespace orvan
