// Interactive scrubs whose previews come from the engine's scrub cache.
#include "InteractiveScrubFixture.hpp"

namespace orvan {
namespace {

using namespace test::scrubs;

// The two ways the cache can answer a target without an engine seek: it reports the position as
// covered, or it hands over a frame. A covered target completes within the call, while a frame
// keeps its request in flight until draw() reports it. The seek list stays empty through both.
TEST_F(ScrubCachePreviews, ACoveredTargetCostsNoCommandAndACachedFrameWaitsForItsDraw)
{
    TraceCapture trace;
    operations.beginInteractiveSession(paused);
    // The scripted result is set before target(), because the lookup runs inside that call and the
    // expectations right after it already see the outcome.
    view->previews = { CachedScrubPreviewResult::covered() };
    target(10.02);
    EXPECT_TRUE(scrub().session.publication.is<Progress::CachedPositionUnchanged>());
    EXPECT_FALSE(scrub().seekUpdates.inFlightRequestID) << "completed at once";
    EXPECT_TRUE(commands->seeks.empty());

    // The first number given to frame() is the serial that the publication and draw() use to name
    // it, here 20 for the target 11.
    view->previews = { frame(20, 11) };
    target(11);
    EXPECT_EQ(publication(), Progress::Value(Progress::CachedPreview { 20 }));
    EXPECT_TRUE(scrub().seekUpdates.inFlightRequestID) << "in flight until drawn";
    // The cache could serve 12 at once, but frame 20 is still undrawn. The target has to wait, so
    // the publication goes on naming 20.
    view->previews = { frame(21, 12) };
    target(12);
    EXPECT_EQ(publication(), Progress::Value(Progress::CachedPreview { 20 })) << "held back for the draw";
    // Reporting the draw of 20 is all it takes: the waiting target 12 goes out from within that
    // call, with no further target() from the test.
    draw(20);
    EXPECT_EQ(publication(), Progress::Value(Progress::CachedPreview { 21 })) << "the draw sent the next";
    EXPECT_TRUE(commands->seeks.empty());
    const auto recorded = names(trace.stop());
    // The two hits are the serials 20 and 21 and the one covered answer is 10.02. A held target
    // therefore adds no hit of its own while it waits.
    EXPECT_EQ(std::count(recorded.begin(), recorded.end(), "scrubCache.hit"), 2);
    EXPECT_EQ(std::count(recorded.begin(), recorded.end(), "scrubCache.covered"), 1);
}

// An in-flight seek normally makes the next target wait. A seek acquired by a keyboard press may
// be revoked, so an ordered target with a cached frame takes its place at once.
TEST_F(ScrubCachePreviews, ARevocableKeyboardPressSeekGivesWayToAnOrderedTarget)
{
    TraceCapture trace;
    operations.beginInteractiveSession(paused);
    operations.replaceInteractiveTarget(20, false, std::nullopt,
        ApproximateSeekPolicy(0, 0, true, std::nullopt, ApproximateSeekPolicy::Acquisition::keyboardPress()));
    ASSERT_EQ(commands->seeks.size(), 1u);
    EXPECT_TRUE(scrub().session.publication.is<Progress::AwaitingKeyframe>());
    // The count is taken after the press, so that only invalidations caused by the next target can
    // raise it.
    const auto invalidations = commands->invalidations.size();

    view->previews = { frame(30, 21) };
    target(21);
    // The press's seek has to be invalidated before the cached frame counts as the current work;
    // otherwise its answer would still belong to the scrub.
    EXPECT_GT(commands->invalidations.size(), invalidations);
    EXPECT_EQ(publication(), Progress::Value(Progress::CachedPreview { 30 })) << "sent at once";
    EXPECT_EQ(scrub().seekUpdates.inFlightValue->target, 21);
    // The answer arrives after frame 30 was published. It must change nothing, or the picture
    // would jump back to the abandoned target 20.
    answer(); // the revoked seek's late result
    EXPECT_EQ(publication(), Progress::Value(Progress::CachedPreview { 30 }));
    EXPECT_EQ(names(trace.stop({ "scrubCache.pressSeekSuperseded" })).size(), 1u);
}

// A change of direction while a frame is sent but not yet drawn. That frame belongs to the old
// direction, so the operation drops it and goes back to the one last drawn.
TEST_F(ScrubCachePreviews, TurningRoundShowsTheLastDrawnFrameAgainInsteadOfOneLeftBehind)
{
    operations.beginInteractiveSession(paused);
    view->previews = { frame(20, 11) };
    target(11);
    // Frame 20 is published here but not drawn. Without this precondition the turn below would
    // have nothing to leave behind.
    ASSERT_EQ(scrub().session.ordering->pendingDraw()->serial, 20u);

    // Clearing the log makes sure that the pin found below was caused by the turn and not by the
    // first target.
    view->calls.clear();
    // The screen still shows 10 and the new target is 10.5, yet the direction is backward. Going
    // backward from 10 never reaches 10.5, so there is no picture to fetch and the target counts
    // as covered.
    operations.replaceInteractiveTarget(10.5, false, FramePresentationSession::Direction::backward,
        ApproximateSeekPolicy(0, 0, true, std::nullopt, ApproximateSeekPolicy::Acquisition::ordered()));
    EXPECT_TRUE(viewCalled("pin 1"));
    // The pending draw has to go together with the pin. If it stayed, later targets would wait for
    // a frame that has been given up.
    EXPECT_FALSE(scrub().session.ordering->pendingDraw());
    EXPECT_TRUE(scrub().session.publication.is<Progress::CachedPositionUnchanged>())
        << "behind the drawn frame under the new direction: covered";
    EXPECT_FALSE(scrub().seekUpdates.inFlightRequestID);
    EXPECT_TRUE(commands->seeks.empty());
}

// The path of a target the cache cannot serve: two lookups, then a decode plan, then one seek.
// Later targets plan again, and the time the decode has been running decides whether they may
// restart it.
TEST_F(ScrubCachePreviews, AMissPlansADecodeAndANewTargetRestartsItOnlyAfterItsMinimumRun)
{
    operations.beginInteractiveSession(paused);
    const double began = scheduler.now();
    // The policy's first argument, 0.3, comes out again as the plan's pixelTolerance, which shows
    // that the tolerance travels from the input to the decode.
    const auto withKeyframeError = [&](double position) {
        operations.replaceInteractiveTarget(position, false, FramePresentationSession::Direction::forward,
            ApproximateSeekPolicy(0.3, 0, true, std::nullopt, ApproximateSeekPolicy::Acquisition::ordered()));
    };
    withKeyframeError(14);
    EXPECT_TRUE(scrub().session.publication.is<Progress::DecodingScrubPreview>());
    // A whole picture first, then one the cache only partly covers.
    ASSERT_EQ(view->cacheLookups.size(), 2u);
    // Both lookups ask for the same target in the same order of frames and differ only in whether
    // partial coverage will do.
    for (const auto& lookup : view->cacheLookups) {
        EXPECT_EQ(lookup.target, 14);
        EXPECT_DOUBLE_EQ(lookup.frameInterval, 0.04);
        EXPECT_EQ(lookup.prefetchLead, 0) << "forward: nothing behind is fetched";
        EXPECT_EQ(lookup.orderedFrom, 10) << "ordered from the frame on screen";
        EXPECT_FALSE(lookup.refresh);
    }
    EXPECT_FALSE(view->cacheLookups[0].allowsPartialCoverage);
    EXPECT_TRUE(view->cacheLookups[1].allowsPartialCoverage);
    ASSERT_EQ(view->decodePlans.size(), 1u);
    const auto& plan = view->decodePlans[0];
    EXPECT_EQ(plan.target, 14);
    EXPECT_EQ(plan.displayed, 10);
    EXPECT_DOUBLE_EQ(plan.frameInterval, 0.04);
    EXPECT_EQ(plan.pixelTolerance, 0.3);
    // No decode runs before the first miss, so the plan names no running target. The second plan
    // below names 14.
    EXPECT_FALSE(plan.runningTarget);
    ASSERT_EQ(commands->seeks.size(), 1u);
    EXPECT_TRUE(commands->seeks[0].accurate) << "the decode refines to the exact frame";
    EXPECT_TRUE(commands->seeks[0].retirable) << "where the cache jumps, the decode may retire";

    // The decode for 14 started at the base time. At 50 ms a restart is refused and at 65 ms it is
    // allowed, so the minimum run lies between them. The refused target 15 does not start the time
    // afresh: counted from it, 16 would come after only 15 ms and be refused too.
    scheduler.advanceTo(began + 0.05);
    withKeyframeError(15);
    scheduler.advanceTo(began + 0.065);
    withKeyframeError(16);
    ASSERT_EQ(view->decodePlans.size(), 3u);
    EXPECT_EQ(view->decodePlans[1].target, 15);
    EXPECT_EQ(view->decodePlans[1].runningTarget, 14);
    EXPECT_FALSE(view->decodePlans[1].allowsRestart) << "too early to restart";
    EXPECT_EQ(view->decodePlans[2].target, 16);
    EXPECT_TRUE(view->decodePlans[2].allowsRestart) << "past its minimum run";
}

// The counterpart of the forward lookup, whose lead is 0: going backward, the next pictures lie
// before the target, so the lookup asks for a lead as well.
TEST_F(ScrubCachePreviews, MovingBackwardTheLookupFetchesThePicturesBeforeTheFrameOnScreen)
{
    operations.beginInteractiveSession(paused);
    operations.replaceInteractiveTarget(9, false, FramePresentationSession::Direction::backward,
        ApproximateSeekPolicy(0, 0, true, std::nullopt, ApproximateSeekPolicy::Acquisition::ordered()));
    ASSERT_FALSE(view->cacheLookups.empty());
    const auto& lookup = view->cacheLookups[0];
    EXPECT_EQ(lookup.target, 9);
    // Compared with the policy's own value rather than a literal, so that tuning the lead does not
    // break the test.
    EXPECT_EQ(lookup.prefetchLead, AppPolicy::Playback::ScrubCache::previousGOPPrefetchLead());
    EXPECT_EQ(lookup.orderedFrom, 10);
    EXPECT_FALSE(lookup.allowsPartialCoverage);
}

// A decode may first show a keyframe short of its target. The exact frame is then requested after
// a pause and not straight away.
TEST_F(ScrubCachePreviews, TheKeyframeTheDecodeChoseIsRefined35MillisecondsLater)
{
    operations.beginInteractiveSession(paused);
    target(14);
    // The keyframe 13.5 lies before the target 14, so the answer leaves the scrub half a second
    // short and a refinement is due.
    view->decodeKeyframe = 13.5;
    answer();
    EXPECT_TRUE(scrub().session.publication.is<Progress::AwaitingScrubRefinement>());
    // Both sides of the limit: after 34 ms the only seek is still the first decode's, and one more
    // millisecond makes it 35 and sends the second.
    scheduler.advance(0.034);
    EXPECT_EQ(commands->seeks.size(), 1u);
    scheduler.advance(0.001);
    EXPECT_EQ(commands->seeks.size(), 2u);
    EXPECT_TRUE(scrub().session.publication.is<Progress::DecodingScrubPreview>());
}

// Each row brings a fresh scrub to one stage and then ends it. A plain seek that is waiting,
// refining or settled already leads to the final frame, so it is left alone unless the end lies
// elsewhere. The cached, covered and refinement stages have no exact request under way and get
// one.
TEST_F(ScrubCachePreviews, TheEndOfInputSendsALastExactRequestOnlyWhereTheCurrentWorkCannotFinishTheScrub)
{
    const auto plain = [this](double position) { operations.replaceInteractiveTarget(position, false, std::nullopt); };
    struct Case {
        const char* name;
        std::function<void()> reach;
        // A committed end keeps the target the session already accepted. The 42 in those rows is a
        // decoy that must not become the final target.
        bool committed;
        double end;
        bool sends;
    };
    const Case cases[] {
        { "awaiting keyframe, committed", [&] { plain(12); }, true, 42, false },
        { "awaiting keyframe, ends on the target in flight", [&] { plain(12); }, false, 12, false },
        { "awaiting keyframe, ends elsewhere", [&] { plain(12); }, false, 13, true },
        { "awaiting exact, committed", [&] { plain(12), answer(false); }, true, 42, false },
        { "awaiting exact, ends on the target in flight", [&] { plain(12), answer(false); }, false, 12, false },
        { "awaiting exact, ends elsewhere", [&] { plain(12), answer(false); }, false, 13, true },
        { "settled, committed", [&] { plain(12), serveAll(); }, true, 42, false },
        { "settled, ends on the prepared frame", [&] { plain(12), serveAll(); }, false, 12, false },
        { "settled, ends elsewhere", [&] { plain(12), serveAll(); }, false, 13, true },
        { "cached preview, committed", [&] { view->previews = { frame(40, 11) }, target(11); }, true, 42, true },
        { "covered, committed", [&] { view->previews = { CachedScrubPreviewResult::covered() }, target(10.02); },
            true, 42, true },
        { "awaiting scrub refinement, committed", [&] { target(14), view->decodeKeyframe = 13.5, answer(); }, true,
            42, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one fixture, so the marks for answered seeks and published requests move
        // past whatever the earlier rows left behind.
        answered = commands->seeks.size();
        publishedRequests = view->requested.size();
        view->previews.clear();
        operations.beginInteractiveSession(paused);
        c.reach();
        // Read before the finishing call, so that the later comparison shows the call did not
        // replace it. In the first row this is 12, not 42.
        const double final = c.committed ? scrub().session.finalTarget() : c.end;
        const auto seeks = commands->seeks.size();
        const auto invalidations = commands->invalidations.size();
        if (c.committed) {
            operations.finishCommittedInteractive(c.end, CommittedScrubPurpose::position());
        } else {
            operations.finishContinuousInteractive(c.end, CommittedScrubPurpose::position());
        }
        ASSERT_TRUE(operations.hasInteractiveOperation());
        EXPECT_EQ(scrub().session.finalTarget(), final);
        EXPECT_EQ(commands->seeks.size(), seeks + (c.sends ? 1 : 0));
        // Invalidation and sending go together: work that can finish the scrub must not be
        // invalidated, and work that cannot must be before the new seek goes out.
        EXPECT_EQ(commands->invalidations.size() > invalidations, c.sends);
        if (c.sends) {
            EXPECT_EQ(commands->seeks.back().target, final);
        }
    }
}

// At the end of input the view may take over the running decode for the final goal 15. If it
// refuses, or accepts and then settles without confirming that goal, an exact seek to 15 takes
// over.
TEST_F(ScrubCachePreviews, ADecodeReleasedAtTheEndOfInputFinishesOnItsOwnOrNeedsAnExactSeek)
{
    for (const bool accepted : { true, false }) {
        SCOPED_TRACE(accepted);
        answered = commands->seeks.size();
        operations.beginInteractiveSession(paused);
        target(14);
        ASSERT_TRUE(scrub().session.publication.is<Progress::DecodingScrubPreview>());
        // Scripts whether the view agrees to carry the decode on to the end position.
        view->acceptsRelease = accepted;
        view->calls.clear();
        const auto seeks = commands->seeks.size();
        const auto invalidations = commands->invalidations.size();
        TraceCapture trace;
        operations.finishContinuousInteractive(15, CommittedScrubPurpose::position());
        // A refusal falls back within the same call: the decode is cleared, the running seek
        // invalidated and 15 requested. No offer is traced, since none was taken up.
        if (!accepted) {
            EXPECT_TRUE(viewCalled("clearDecode"));
            EXPECT_GT(commands->invalidations.size(), invalidations);
            EXPECT_EQ(commands->seeks.back().target, 15);
            EXPECT_TRUE(names(trace.stop({ "scrubCache.releaseOffered" })).empty());
            continue;
        }
        EXPECT_TRUE(scrub().session.publication.is<Progress::FinishingScrubDecode>());
        // Nothing may be left pending here, or a second request would compete with the decode that
        // is finishing.
        EXPECT_FALSE(scrub().seekUpdates.pendingValue);
        EXPECT_EQ(commands->invalidations.size(), invalidations);
        EXPECT_EQ(commands->seeks.size(), seeks);

        answer(); // the decode settled without confirming the final goal
        EXPECT_TRUE(viewCalled("clearDecode"));
        EXPECT_EQ(commands->seeks.back().target, 15);
        EXPECT_TRUE(scrub().session.publication.is<Progress::AwaitingKeyframe>());
        // The order matters as well: the offer is traced when the input ends, the need for a seek
        // only after the answer.
        EXPECT_EQ(names(trace.stop({ "scrubCache.releaseOffered", "scrubCache.releaseNeedsSeek" })),
            (std::vector<std::string> { "scrubCache.releaseOffered", "scrubCache.releaseNeedsSeek" }));
    }
}

} // namespace
} // namespace orvan
