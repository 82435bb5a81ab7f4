/*
 * Replays raw trace records and checks the records and summary counts that the trace derives from
 * them. Four kinds of state are covered: the window after a completed step, the owner of the
 * screen and of the playhead, the first candidate of each step, and a pending resume request. A
 * derived record follows the raw record that caused it, so many tests compare the whole sequence
 * of names and not just the presence of one. State carries over from record to record, so the
 * order of the record calls is part of each test, and finish() must come last since it yields the
 * records to inspect.
 */
#include "SemanticTraceTestSupport.hpp"

#include <algorithm>

namespace orvan::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using PlaybackTraceSemanticObserver = SemanticTraceTest;

// A record as the window tests compare it: its name, and for the window's
// own records the serial or the end's reason and count.
std::string describe(const PlaybackTraceRecord& record)
{
    // This name also begins with "frame.postCompletion", so it must be handled before the prefix
    // check below. The fallbacks "?" and -1 turn a missing key into a readable mismatch instead of
    // an access to an empty optional.
    if (record.name == "frame.postCompletionWindowEnded") {
        return record.name + "(" + payloadValue(record, "reason").asString().value_or("?") + ","
            + std::to_string(payloadValue(record, "publicationCount").asInteger().value_or(-1)) + ")";
    }
    // Raw records such as render.texturePublished keep their bare name even when they have a
    // serial. A derived publication of serial 101 becomes "frame.postCompletionPublication#101".
    if (record.name.starts_with("frame.postCompletion") && record.publicationSerial)
        return record.name + "#" + std::to_string(*record.publicationSerial);
    return record.name;
}

struct Input {
    double time;
    PlaybackTraceCategory category;
    const char* name;
    PlaybackTraceEvent event;
};

// The serial is that of the frame the step accepted. It becomes the baseline against which later
// serials are judged, and operation 9 is the one that derived records must name.
Input completed(double time, std::uint64_t serial)
{
    return { time, PlaybackTraceCategory::frameNavigation, "frame.discreteCompleted",
        { .operationID = 9, .publicationSerial = serial } };
}
Input published(double time, std::uint64_t serial)
{
    return { time, PlaybackTraceCategory::render, "render.texturePublished", { .publicationSerial = serial } };
}
// The latestSerial of 150 differs from every drawn serial, so a derived draw that shows 150 must
// have taken it from this payload.
Input drawn(double time, std::uint64_t serial)
{
    return { time, PlaybackTraceCategory::render, "render.draw",
        { .publicationSerial = serial, .payload = { { "latestSerial", 150 } } } };
}
Input sampled(double time, std::uint64_t serial, double position)
{
    return { time, PlaybackTraceCategory::render, "render.publicationPositionSampled",
        { .position = position, .publicationSerial = serial } };
}

TEST_F(PlaybackTraceSemanticObserver, PostCompletionWindowCountsLaterFramesWithinItsBounds)
{
    struct Case {
        const char* name;
        std::vector<Input> inputs;
        std::vector<std::string> described; // every record until the summary
        std::int64_t publications;
        std::int64_t draws;
    };
    // A window opens at the completion and counts only serials after the accepted one: in the
    // first case 101 is counted, while the sample for 99 produces no derived record. In the
    // second, 10.6 - 10.0 = 0.6 exceeds the limit of 0.5, so the publication appears in the trace
    // but the window ends with a count of 0. In the third, the publication and draw of 100 are
    // ignored, and 101 counts as one draw although it is drawn twice.
    const Case cases[] = {
        { "inside the bounds, up to the session's end",
            { completed(10.0, 100), published(10.4, 101), sampled(10.45, 101, 3.2), sampled(10.45, 99, 3.1),
                drawn(10.5, 101) },
            { "frame.discreteCompleted", "render.texturePublished", "frame.postCompletionPublication#101",
                "render.publicationPositionSampled", "frame.postCompletionPositionSampled#101",
                "render.publicationPositionSampled", "render.draw", "frame.postCompletionDraw#101",
                "frame.postCompletionWindowEnded(sessionStopped,1)" },
            1, 1 },
        { "a record past 0.5 s ends the window before it is counted",
            { completed(10.0, 100), published(10.6, 101) },
            { "frame.discreteCompleted", "render.texturePublished", "frame.postCompletionWindowEnded(elapsedTime,0)" },
            0, 0 },
        { "the accepted serial and a second draw are not counted",
            { completed(10.0, 100), published(10.1, 100), published(10.2, 101), drawn(10.3, 101), drawn(10.35, 101),
                drawn(10.4, 100) },
            { "frame.discreteCompleted", "render.texturePublished", "render.texturePublished",
                "frame.postCompletionPublication#101", "render.draw", "frame.postCompletionDraw#101", "render.draw",
                "render.draw", "frame.postCompletionWindowEnded(sessionStopped,1)" },
            1, 1 },
        { "input ends the window; without a window it ends nothing",
            { { 9.0, PlaybackTraceCategory::input, "keyboard.keyDown", {} }, completed(10.0, 100),
                { 10.1, PlaybackTraceCategory::input, "keyboard.keyDown", {} }, published(10.2, 101) },
            { "keyboard.keyDown", "frame.discreteCompleted", "keyboard.keyDown",
                "frame.postCompletionWindowEnded(userInput,0)", "render.texturePublished" },
            0, 0 },
        { "the next step's start ends the window; a new completion replaces it silently",
            { completed(10.0, 100), completed(10.1, 101),
                { 10.2, PlaybackTraceCategory::frameNavigation, "frame.discreteStarted", {} } },
            { "frame.discreteCompleted", "frame.discreteCompleted", "frame.discreteStarted",
                "frame.postCompletionWindowEnded(nextDiscreteStep,0)" },
            0, 0 },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        at(0);
        // Starting the trace again for each case keeps the window and the summary counts apart;
        // every case expects totals of its own, some of them 0.
        trace->start(path());
        for (const auto& input : testCase.inputs) {
            at(input.time);
            record(input.category, input.name, input.event);
        }
        const auto records = finish();
        std::vector<std::string> described;
        // The window ended by the stop of the session is written before the summary, so stopping
        // at the summary still includes it. The session.started record is the same for all cases
        // and is left out.
        for (const auto& record : records) {
            if (record.name == "session.summary")
                break;
            if (record.name != "session.started")
                described.push_back(describe(record));
        }
        EXPECT_THAT(described, ElementsAreArray(testCase.described));
        // The totals are read from the summary as well, so the counters are checked independently
        // of the derived records.
        const auto summary = summaryOf(records);
        EXPECT_EQ(payloadValue(summary, "postCompletionPublications"), PlaybackTraceValue(testCase.publications));
        EXPECT_EQ(payloadValue(summary, "postCompletionDraws"), PlaybackTraceValue(testCase.draws));
    }
}

TEST_F(PlaybackTraceSemanticObserver, PostCompletionRecordsNameTheStepAndItsAcceptedFrame)
{
    // The position sample comes after the publication on purpose: at 1.1 no position is known yet
    // for serial 101, so the publication reports a null sampledTimePos, and the position follows
    // in a record of its own at 1.3.
    for (const auto& input : { completed(1.0, 100), published(1.1, 101), drawn(1.2, 101), sampled(1.3, 101, 4.5) }) {
        at(input.time);
        record(input.category, input.name, input.event);
    }
    const auto records = finish();
    const auto publication = named(records, "frame.postCompletionPublication").at(0);
    const auto draw = named(records, "frame.postCompletionDraw").at(0);
    const auto position = named(records, "frame.postCompletionPositionSampled").at(0);
    // Only the completion carried operation 9, and the later inputs belong to the render category.
    // Both the operation and the frameNavigation category must therefore come from the step that
    // opened the window.
    for (const auto& derived : { publication, draw, position }) {
        EXPECT_EQ(derived.operationID, 9u);
        EXPECT_EQ(derived.category, PlaybackTraceCategory::frameNavigation);
    }
    EXPECT_EQ(publication.payload,
        (PlaybackTracePayload { { "acceptedCompletionSerial", 100 }, { "sampledTimePos", PlaybackTraceValue::null() },
            { "positionSampleAvailable", false } }));
    // Comparing whole payloads also rules out extra keys, which lookups of single keys would not
    // notice.
    EXPECT_EQ(draw.payload, (PlaybackTracePayload { { "acceptedCompletionSerial", 100 }, { "latestSerial", 150 } }));
    EXPECT_EQ(position.position, 4.5);
    EXPECT_EQ(position.payload, (PlaybackTracePayload { { "acceptedCompletionSerial", 100 }, { "sampledTimePos", 4.5 } }));
}

TEST_F(PlaybackTraceSemanticObserver, SixteenthPublicationClosesTheWindow)
{
    at(1.0);
    record(PlaybackTraceCategory::frameNavigation, "frame.discreteCompleted", { .operationID = 4, .publicationSerial = 10 });
    // Serials 11 to 27 are 17 publications, one more than the window takes. The clock stays at
    // 1.0, so the time limit can't be what closes it. The sixteenth is serial 11 + 15 = 26.
    for (std::uint64_t serial = 11; serial <= 27; ++serial)
        record(PlaybackTraceCategory::render, "render.texturePublished", { .publicationSerial = serial });
    const auto records = finish();

    std::vector<std::string> described;
    for (const auto& record : records)
        described.push_back(describe(record));
    const auto limit = std::find(described.begin(), described.end(), "frame.postCompletionWindowEnded(publicationLimit,16)");
    // Must be fatal, because the lines below dereference iterators next to this one.
    ASSERT_NE(limit, described.end());
    // The sixteenth publication is counted and written first, and only then is the window closed,
    // so the end record reports 16 and not 15.
    EXPECT_EQ(*(limit - 1), "frame.postCompletionPublication#26");
    EXPECT_EQ(*(limit + 1), "render.texturePublished"); // the 17th, not counted
    EXPECT_EQ(*(limit + 2), "session.summary");
    EXPECT_EQ(named(records, "frame.postCompletionPublication").size(), 16u);
    EXPECT_EQ(payloadValue(summaryOf(records), "postCompletionPublications"), PlaybackTraceValue(16));
}

TEST_F(PlaybackTraceSemanticObserver, ReleasingAHoldHandsTheScreenToTheOwnerItNames)
{
    struct Case {
        const char* name;
        PlaybackTracePayload release;
        std::optional<std::string> newOwner; // none: the owner stays heldTexture
    };
    // The key acceptedSerial decides by its presence alone, so even a null value hands the screen
    // to the accepted frame. Without it showLatest decides, and counts as true when absent. With
    // showLatest false and no acceptedSerial the owner remains heldTexture and no change is
    // recorded.
    const Case cases[] = {
        { "show the latest frame", { { "transitioned", true }, { "showLatest", true } }, "mpvLatest" },
        { "keep the held frame", { { "transitioned", true }, { "showLatest", false } }, std::nullopt },
        { "an accepted step frame, whatever its value",
            { { "transitioned", true }, { "showLatest", false }, { "acceptedSerial", PlaybackTraceValue::null() } },
            "discreteAcceptedTexture" },
        { "no showLatest means show it", { { "transitioned", true } }, "mpvLatest" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new start must also reset the owner: the third case ends with discreteAcceptedTexture,
        // yet the fourth expects its hold to begin from mpvLatest.
        trace->start(path());
        record(PlaybackTraceCategory::render, "render.presentationHeld",
            { .publicationSerial = 42, .payload = { { "heldSerial", 40 }, { "transitioned", true } } });
        // The table is const, so the keys common to all cases are added to a copy.
        auto release = testCase.release;
        release["latestSerial"] = 44;
        release["releasedHeldSerial"] = 40;
        record(PlaybackTraceCategory::render, "render.presentationReleased", { .publicationSerial = 44, .payload = release });
        const auto records = finish();

        std::vector<std::string> expected { "render.presentationHeld", "presentation.holdStarted",
            "presentation.ownerChanged", "render.presentationReleased", "presentation.holdReleased" };
        if (testCase.newOwner)
            expected.push_back("presentation.ownerChanged");
        EXPECT_THAT(namesBeforeSummary(records), ElementsAreArray(expected));

        // The hold records show the owner before the change, the change the
        // owner after it.
        const auto started = named(records, "presentation.holdStarted").at(0);
        EXPECT_EQ(started.publicationSerial, 42u);
        EXPECT_EQ(payloadValue(started, "presentationOwner"), PlaybackTraceValue("mpvLatest"));
        EXPECT_EQ(payloadValue(started, "heldSerial"), PlaybackTraceValue(40));
        const auto changes = named(records, "presentation.ownerChanged");
        EXPECT_EQ(payloadValue(changes.at(0), "presentationOwner"), PlaybackTraceValue("heldTexture"));
        EXPECT_EQ(payloadValue(changes.at(0), "reason"), PlaybackTraceValue("holdStarted"));
        const auto released = named(records, "presentation.holdReleased").at(0);
        EXPECT_EQ(payloadValue(released, "presentationOwner"), PlaybackTraceValue("heldTexture"));
        // The owner in this record is still the old one, but the serials already describe the
        // state after the release: nothing is held any more, and the old serial 40 survives only
        // as releasedHeldSerial.
        EXPECT_EQ(payloadValue(released, "heldSerial"), PlaybackTraceValue::null());
        EXPECT_EQ(payloadValue(released, "latestSerial"), PlaybackTraceValue(44));
        EXPECT_EQ(payloadValue(released, "releasedHeldSerial"), PlaybackTraceValue(40));
        if (testCase.newOwner) {
            EXPECT_EQ(payloadValue(changes.at(1), "oldPresentationOwner"), PlaybackTraceValue("heldTexture"));
            EXPECT_EQ(payloadValue(changes.at(1), "presentationOwner"), PlaybackTraceValue(*testCase.newOwner));
            EXPECT_EQ(payloadValue(changes.at(1), "reason"), PlaybackTraceValue("holdReleased"));
        }
    }
}

TEST_F(PlaybackTraceSemanticObserver, LaterPublicationReturnsTheScreenToTheEngineUnlessHeld)
{
    // Serial 6 arrives while the texture is held and changes no owner. The release then hands the
    // screen to the accepted frame because acceptedSerial is present. Serial 7 is the first
    // publication after that and takes the screen back, and serial 8 finds nothing left to change.
    record(PlaybackTraceCategory::render, "render.presentationHeld",
        { .publicationSerial = 5, .payload = { { "heldSerial", 5 }, { "transitioned", true } } });
    record(PlaybackTraceCategory::render, "render.texturePublished", { .publicationSerial = 6 });
    record(PlaybackTraceCategory::render, "render.presentationReleased",
        { .publicationSerial = 6, .payload = { { "transitioned", true }, { "acceptedSerial", 5 } } });
    record(PlaybackTraceCategory::render, "render.texturePublished", { .publicationSerial = 7 });
    record(PlaybackTraceCategory::render, "render.texturePublished", { .publicationSerial = 8 });
    const auto records = finish();

    EXPECT_THAT(namesBeforeSummary(records),
        ElementsAre("render.presentationHeld", "presentation.holdStarted", "presentation.ownerChanged",
            "render.texturePublished", "render.presentationReleased", "presentation.holdReleased",
            "presentation.ownerChanged", "render.texturePublished", "presentation.ownerChanged",
            "render.texturePublished"));
    // The first two changes come from the hold and its release, so index 2 is the one caused by
    // serial 7.
    const auto last = named(records, "presentation.ownerChanged").at(2);
    EXPECT_EQ(payloadValue(last, "reason"), PlaybackTraceValue("laterPublication"));
    EXPECT_EQ(payloadValue(last, "oldPresentationOwner"), PlaybackTraceValue("discreteAcceptedTexture"));
    EXPECT_EQ(last.publicationSerial, 7u);
}

TEST_F(PlaybackTraceSemanticObserver, RequestedPositionOwnsThePlayheadWhileInstalled)
{
    // A presentation with a requested position installs it just as an explicit install record
    // does, here for operation 5. The removal for operation 6 comes before that operation is
    // installed and has no effect. Once 6 has replaced 5, the removal for 5 is stale and is
    // ignored too, and only the cancellation of 6 gives the playhead back.
    record(PlaybackTraceCategory::playhead, "playhead.presented",
        { .operationID = 5, .position = 2.0, .requestedPosition = 3.0 });
    record(PlaybackTraceCategory::seek, "seek.requestedPositionSampled", { .operationID = 5, .requestedPosition = 3.5 });
    record(PlaybackTraceCategory::seek, "seek.requestedPositionRemoved", { .operationID = 6 });
    record(PlaybackTraceCategory::seek, "seek.requestedPositionInstalled", { .operationID = 6, .requestedPosition = 4.0 });
    record(PlaybackTraceCategory::render, "render.presentationHeld",
        { .publicationSerial = 1, .payload = { { "heldSerial", 1 }, { "transitioned", true } } });
    record(PlaybackTraceCategory::seek, "seek.requestedPositionRemoved", { .operationID = 5 });
    record(PlaybackTraceCategory::seek, "seek.requestedPositionCancelled",
        { .operationID = 6, .position = 4.1, .stablePosition = 4.0 });
    const auto records = finish();

    // Replacing one requested position by another changes no owner.
    EXPECT_THAT(namesBeforeSummary(records),
        ElementsAre("playhead.presented", "presentation.ownerChanged", "seek.requestedPositionSampled",
            "seek.requestedPositionRemoved", "seek.requestedPositionInstalled", "render.presentationHeld",
            "presentation.holdStarted", "presentation.ownerChanged", "seek.requestedPositionRemoved",
            "seek.requestedPositionCancelled", "presentation.ownerChanged"));
    const auto changes = named(records, "presentation.ownerChanged");
    EXPECT_EQ(payloadValue(changes[0], "oldPlayheadOwner"), PlaybackTraceValue("playbackPosition"));
    EXPECT_EQ(payloadValue(changes[0], "playheadOwner"), PlaybackTraceValue("requestedPositionPresentation"));
    EXPECT_EQ(payloadValue(changes[0], "reason"), PlaybackTraceValue("requestedPositionInstalled"));
    EXPECT_EQ(changes[0].requestedPosition, 3.0);
    EXPECT_EQ(changes[0].position, 2.0);
    // The hold falls between the install of operation 6 and its cancellation, so it shows that
    // operation's position 4.0 and not the 3.5 sampled earlier for operation 5.
    EXPECT_EQ(payloadValue(named(records, "presentation.holdStarted").at(0), "requestedPosition"), PlaybackTraceValue(4));
    EXPECT_EQ(payloadValue(changes[2], "playheadOwner"), PlaybackTraceValue("playbackPosition"));
    // A cancellation is reported with the same reason as a removal.
    EXPECT_EQ(payloadValue(changes[2], "reason"), PlaybackTraceValue("requestedPositionRemoved"));
    EXPECT_EQ(payloadValue(changes[2], "requestedPosition"), PlaybackTraceValue::null());
    EXPECT_EQ(changes[2].stablePosition, 4.0);
}

TEST_F(PlaybackTraceSemanticObserver, RequestedPositionUpdatesShowInLaterOwnershipPayloads)
{
    record(PlaybackTraceCategory::playhead, "playhead.presented", { .operationID = 5, .requestedPosition = 3.0 });
    record(PlaybackTraceCategory::playhead, "playhead.presented", { .operationID = 5, .requestedPosition = 3.5 });
    // A presentation can update the position of the operation that installed it, from 3.0 to 3.5,
    // but one from another operation doesn't take over. The 9.0 of operation 8 is therefore absent
    // from the hold record below, unlike an explicit requestedPositionInstalled, which does
    // replace the current one.
    record(PlaybackTraceCategory::playhead, "playhead.presented", { .operationID = 8, .requestedPosition = 9.0 });
    record(PlaybackTraceCategory::render, "render.presentationHeld",
        { .payload = { { "heldSerial", 1 }, { "transitioned", true } } });
    const auto records = finish();
    EXPECT_EQ(named(records, "presentation.ownerChanged").size(), 2u); // install, hold
    EXPECT_EQ(payloadValue(named(records, "presentation.holdStarted").at(0), "requestedPosition"), PlaybackTraceValue(3.5));
}

TEST_F(PlaybackTraceSemanticObserver, OnlyTheFirstCandidateOfAStepIsClassified)
{
    const auto candidate = [this](std::optional<std::uint64_t> operation, double position, PlaybackTracePayload payload) {
        record(PlaybackTraceCategory::frameNavigation, "frame.discreteCandidate",
            { .operationID = operation, .position = position, .publicationSerial = 30, .payload = std::move(payload) });
    };
    // Operation 7 is judged on 4.96 alone; its second candidate, 5.04, is passed over. Operation 8
    // gives its origin as the integer 2, which must count as a number, so 2.0 is samePosition. The
    // candidate without an operation belongs to no step and yields nothing. Operation 10 has a
    // direction that isn't a string and no origin, so it is unavailable and reports nulls.
    candidate(7, 4.96, { { "direction", "backward" }, { "origin", 5.0 } });
    candidate(7, 5.04, { { "direction", "backward" }, { "origin", 5.0 } });
    candidate(8, 2.0, { { "direction", "forward" }, { "origin", 2 } });
    candidate(9, 1.0, { { "direction", "forward" }, { "origin", 2.0 } });
    candidate(std::nullopt, 1.0, { { "direction", "forward" }, { "origin", 2.0 } });
    candidate(10, 1.0, { { "direction", 1 } });
    const auto records = finish();

    const auto first = named(records, "frame.discreteFirstCandidate");
    // Fatal, because the elements are read by index below.
    ASSERT_EQ(first.size(), 4u);
    std::vector<PlaybackTraceValue> kinds;
    for (const auto& record : first)
        kinds.push_back(payloadValue(record, "classification"));
    EXPECT_THAT(kinds,
        ElementsAre(PlaybackTraceValue("expectedDirection"), PlaybackTraceValue("samePosition"),
            PlaybackTraceValue("wrongDirection"), PlaybackTraceValue("unavailable")));
    EXPECT_EQ(first[0].operationID, 7u);
    EXPECT_EQ(first[0].position, 4.96);
    EXPECT_EQ(first[0].publicationSerial, 30u);
    EXPECT_EQ(first[0].payload.at("direction"), PlaybackTraceValue("backward"));
    EXPECT_EQ(first[0].payload.at("origin"), PlaybackTraceValue(5));
    EXPECT_EQ(first[0].payload.at("candidate"), PlaybackTraceValue(4.96));
    EXPECT_NEAR(first[0].payload.at("delta").asDouble().value_or(0), -0.04, 1e-9);
    EXPECT_EQ(first[3].payload.at("direction"), PlaybackTraceValue::null());
    EXPECT_EQ(first[3].payload.at("origin"), PlaybackTraceValue::null());
    EXPECT_EQ(first[3].payload.at("delta"), PlaybackTraceValue::null());

    const auto summary = summaryOf(records);
    EXPECT_EQ(payloadValue(summary, "samePositionFirstCandidates"), PlaybackTraceValue(1));
    // Operation 9 is the only one counted. The second candidate of operation 7 and the one without
    // an operation would also be in the wrong direction, so counting them would give 3.
    EXPECT_EQ(payloadValue(summary, "wrongDirectionFirstCandidates"), PlaybackTraceValue(1));
}

TEST_F(PlaybackTraceSemanticObserver, ResumeIsResolvedByTheFirstRunningSample)
{
    // The two snapshots differ in the paused flag and the position. The test relies on a default
    // snapshot not counting as running, so the first sample leaves the request pending.
    PlaybackTraceStateSnapshot paused;
    paused.position = 8.0;
    PlaybackTraceStateSnapshot running = paused;
    running.paused = false;
    running.position = 8.1;

    const PlaybackTraceOwnershipContext context { .presentation = { .latestPublicationSerial = 12 } };
    // The second request replaces the first while that is still pending, so "tracking" is never
    // resolved. In the first, the stable position 7.0 and the engine position 6.5 give a
    // difference of 0.5.
    trace->playbackResumeRequested("tracking", 7.0, 6.5, true, 7.0, context);
    trace->playbackResumeRequested("ordinaryPause", 8.0, 7.9, false, std::nullopt, context);
    record(PlaybackTraceCategory::stateSample, "state.sample", { .position = 8.0, .state = paused });
    record(PlaybackTraceCategory::stateSample, "state.sample"); // no snapshot
    // This publication moves the latest serial from the 12 given by the context to 14, and the
    // resume must report the value current when it is resolved.
    record(PlaybackTraceCategory::render, "render.texturePublished", { .publicationSerial = 14 });
    // The record has no position of its own, so the 8.1 expected below can only come from the
    // snapshot. The second running sample finds no pending request and adds nothing.
    record(PlaybackTraceCategory::stateSample, "state.sample", { .state = running });
    record(PlaybackTraceCategory::stateSample, "state.sample", { .state = running });
    const auto records = finish();

    const auto requests = named(records, "playback.resumeRequested");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].category, PlaybackTraceCategory::intent);
    EXPECT_EQ(requests[0].position, 6.5);
    EXPECT_EQ(requests[0].stablePosition, 7.0);
    EXPECT_EQ(requests[0].publicationSerial, 12u);
    EXPECT_EQ(payloadValue(requests[0], "logicalEngineDifference"), PlaybackTraceValue(0.5));
    EXPECT_EQ(payloadValue(requests[0], "seekTarget"), PlaybackTraceValue(7));
    // The two requests get consecutive operation numbers, which lets the resolved record be
    // matched to the second one.
    EXPECT_EQ(requests[1].operationID.value_or(0), requests[0].operationID.value_or(0) + 1);

    // Only the second request is resolved, at the snapshot's position.
    const auto resumed = named(records, "playback.resumeFromPosition");
    ASSERT_EQ(resumed.size(), 1u);
    EXPECT_EQ(resumed[0].operationID, requests[1].operationID);
    EXPECT_EQ(resumed[0].position, 8.1);
    EXPECT_EQ(resumed[0].stablePosition, 8.0);
    EXPECT_EQ(resumed[0].publicationSerial, 14u);
    EXPECT_EQ(payloadValue(resumed[0], "sourceMode"), PlaybackTraceValue("ordinaryPause"));
    EXPECT_EQ(payloadValue(resumed[0], "enginePositionBeforeResume"), PlaybackTraceValue(7.9));
    // The difference is measured from the stable position of the request, 8.1 - 8.0 = 0.1, and not
    // from the engine position 7.9, which would give 0.2.
    EXPECT_NEAR(payloadValue(resumed[0], "resumePositionDifference").asDouble().value_or(0), 0.1, 1e-9);
    EXPECT_EQ(payloadValue(resumed[0], "seekTarget"), PlaybackTraceValue::null());

    const auto exits = named(records, "session.summary.exitHandoff");
    ASSERT_EQ(exits.size(), 1u);
    // The summary repeats the payload of the resolved resume unchanged, so a key added to one
    // record but not to the other makes this fail.
    EXPECT_EQ(exits[0].payload, resumed[0].payload);
    EXPECT_FALSE(exits[0].payload.contains("resolution"));
}

} // namespace
} // namespace orvan::test
