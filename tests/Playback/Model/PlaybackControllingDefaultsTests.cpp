/*
 * Exercises the behaviour that PlaybackControlling supplies itself when an implementation provides
 * no more than the required members. The fake is put in its interfaceDefaults mode: it logs each
 * call and then lets the interface's version run, so a log shows the requested operation followed
 * by the required members it was reduced to. Reads fall back to the playback state or to an absent
 * value, and completions run at once, except for the anchor wait, which needs a turn of the main
 * loop. The fixture's values are chosen so that a default can be told from the fake's own answer.
 */
#include "FakePlaybackControlling.hpp"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace orvan {
namespace {

using test::CallLog;
using test::FakePlaybackControlling;

// A playback that provides only the required members: everything else is
// the interface's own behaviour.
class PlaybackControllingDefaultsTest : public ::testing::Test {
protected:
    PlaybackControllingDefaultsTest()
    {
        // The position 12 differs from the navigation position 99 below, and speed, tracking rate
        // and direction are all set, so a test can tell which of them a default has used.
        playback.values.state = PlaybackState { .url = "/media/clip.mp4", .position = 12, .isPaused = false, .speed = 2, .trackingRate = -4, .direction = PlaybackDirection::backward };
        // This and the three values below are what the fake has on offer. The defaults must ignore
        // them, and the first test looks for answers that differ from them.
        playback.values.hasPendingFrameSteps = true;
        playback.values.playbackMediaSessionID = MediaSessionID(Uuid::random());
        playback.values.movementRegime = PlaybackMovementRegime::logicalClock;
        playback.values.navigationPosition = 99;
    }

    // In this mode calls are still recorded, but they go on to the interface's own implementation.
    FakePlaybackControlling playback { FakePlaybackControlling::Behaviour::interfaceDefaults };
};

TEST_F(PlaybackControllingDefaultsTest, ReadsDefaultToTheStateOrToAbsent)
{
    // 12 comes from the state, not from the 99 in the fake's values; the tracking rate is read
    // from the state in the same way.
    EXPECT_EQ(playback.navigationPosition(), 12);
    EXPECT_EQ(playback.selectedTrackingRate(), -4);
    EXPECT_FALSE(playback.hasPendingFrameSteps());
    EXPECT_EQ(playback.movementRegime(), std::nullopt);
    EXPECT_EQ(playback.playheadPresentation(), std::nullopt);
    EXPECT_EQ(playback.playbackMediaSessionID(), std::nullopt);
    EXPECT_EQ(playback.projectionVideoView(), nullptr);
    EXPECT_EQ(playback.colorProfileDiagnostics(), ColorProfileDiagnostics {});
}

TEST_F(PlaybackControllingDefaultsTest, OptionalCallbacksStoreNothing)
{
    PlaybackControlling& base = playback;
    // The qualified name turns off virtual dispatch, so the interface's own setter runs even where
    // the fake overrides it. The getters below are called in the same way.
    base.PlaybackControlling::setLogicalNavigationPosition([] { return 1.0; });
    base.PlaybackControlling::setPresentedPlayhead([] { return std::nullopt; });
    base.PlaybackControlling::setPlayheadTargetLag([] { return 0.1; });
    base.PlaybackControlling::setDiagnosticsDisplayIsRequested([] { return true; });
    base.PlaybackControlling::setOnUserFacingPlaybackStateChange([](UserFacingPlaybackState) {});
    base.PlaybackControlling::setOnCommittedScrubSettled([](const CommittedScrubResult&) {});
    base.PlaybackControlling::setOnApproximateSeekResolved([](const ApproximateSeekResolution&) {});

    // An empty std::function converts to false. The callables passed above were not empty, so
    // false means that they were dropped.
    EXPECT_FALSE(base.PlaybackControlling::logicalNavigationPosition());
    EXPECT_FALSE(base.PlaybackControlling::presentedPlayhead());
    EXPECT_FALSE(base.PlaybackControlling::playheadTargetLag());
    EXPECT_FALSE(base.PlaybackControlling::diagnosticsDisplayIsRequested());
    EXPECT_FALSE(base.PlaybackControlling::onUserFacingPlaybackStateChange());
    EXPECT_FALSE(base.PlaybackControlling::onCommittedScrubSettled());
    EXPECT_FALSE(base.PlaybackControlling::onApproximateSeekResolved());
}

TEST_F(PlaybackControllingDefaultsTest, DiagnosticsSnapshotReducesToUserFacingStateScrubbingAndClock)
{
    playback.values.isScrubbing = true;
    playback.values.userFacingPlaybackState = UserFacingPlaybackState::playing;
    // The clock's rate is the tracking rate of -4, which takes precedence over the speed of 2 in
    // the state.
    EXPECT_EQ(playback.playbackDiagnosticsSnapshot(),
        (PlaybackDiagnosticsSnapshot { .userFacingState = UserFacingPlaybackState::playing,
            .isScrubbing = true,
            .internalState = DiagnosticsInternalPlaybackState::primaryClock(-4) }));

    // Without a tracking rate the speed is used with the sign of the direction: 2 played backward
    // gives -2.
    playback.values.state.trackingRate = std::nullopt;
    EXPECT_EQ(playback.playbackDiagnosticsSnapshot().internalState, DiagnosticsInternalPlaybackState::primaryClock(-2));

    // The user-facing state decides here: isPaused is still false in the playback state, and the
    // snapshot reports a paused anchor all the same. Scrubbing is passed through unchanged.
    playback.values.userFacingPlaybackState = UserFacingPlaybackState::paused;
    EXPECT_EQ(playback.playbackDiagnosticsSnapshot(),
        (PlaybackDiagnosticsSnapshot { .userFacingState = UserFacingPlaybackState::paused,
            .isScrubbing = true,
            .internalState = DiagnosticsInternalPlaybackState::pausedAnchor() }));
}

// The expected log begins with the called operation itself, followed by the calls its default
// makes in turn.
struct DefaultCase {
    std::string name;
    std::function<void(PlaybackControlling&)> call;
    CallLog expected;
};

TEST_F(PlaybackControllingDefaultsTest, DefaultOperationsRunThroughTheRequiredMembers)
{
    using Direction = KeyboardNavigationDirection;
    // Defaults build on one another, so a log can run several levels deep: beginning a navigation
    // opens a scrub session, pauses the engine for scrubbing and so reaches
    // setPausedInternally(true). The scrubbing defaults change the internal pause flag, while
    // those for tracking and for cancelling a navigation go through setPaused. Resuming tracking
    // calls setTrackingRate(-2), and the setPaused(false) after it comes from that call, since any
    // rate other than 0 plays.
    const std::vector<DefaultCase> cases {
        { "pause for scrubbing", [](auto& p) { p.pauseEngineForScrubbing(); },
            { "pauseEngineForScrubbing()", "setPausedInternally(true)" } },
        { "scrub target: quick then exact",
            [](auto& p) { p.replaceScrubPositionTarget(5, true, OrderedFramePresentation::Direction::backward); },
            { "replaceScrubPositionTarget(5, evenIfDisplayed: true, presentationDirection: backward)",
                "seek(to: 5, accurate: false)", "seek(to: 5, accurate: true)" } },
        { "finish paused", [](auto& p) { p.finishScrubPositionAsPaused(3); },
            { "finishScrubPositionAsPaused(at: 3)", "seek(to: 3, accurate: true)", "setPausedInternally(true)" } },
        { "finish playing", [](auto& p) { p.finishPlayingScrubPosition(3); },
            { "finishPlayingScrubPosition(at: 3)", "seek(to: 3, accurate: true)", "setPausedInternally(false)" } },
        { "resume playing", [](auto& p) { p.resumePlayingFromPreparedPosition(4); },
            { "resumePlayingFromPreparedPosition(at: 4)", "setPausedInternally(false)" } },
        { "resume tracking", [](auto& p) { p.resumeTrackingFromPreparedPosition(4, -2); },
            { "resumeTrackingFromPreparedPosition(at: 4, rate: -2)", "setTrackingRate(-2)", "setPaused(false)" } },
        { "begin navigation", [](auto& p) { p.beginKeyboardNavigation(Direction::backward, true); },
            { "beginKeyboardNavigation(backward, allowsAudio: true)", "beginScrubPositionSession()",
                "pauseEngineForScrubbing()", "setPausedInternally(true)" } },
        { "preview in the navigation's direction",
            [](auto& p) {
                // The direction of the navigation is handed on as the presentation direction, and
                // the target is then sought twice, quickly at first and exactly after that.
                p.previewKeyboardNavigation(7, Direction::backward, ApproximateSeekPolicy::orderedPreview());
            },
            { "previewKeyboardNavigation(to: 7, backward)",
                "replaceScrubPositionTarget(7, evenIfDisplayed: false, presentationDirection: backward)",
                "seek(to: 7, accurate: false)", "seek(to: 7, accurate: true)" } },
        { "end a held navigation",
            [](auto& p) { p.endKeyboardNavigation(10, true, KeyboardNavigationRelease::continuousHold); },
            { "endKeyboardNavigation(at: 10, resumePlayback: true, continuousHold)",
                "finishContinuousScrubPosition(at: 10, purpose: position)" } },
        { "cancel navigation and resume", [](auto& p) { p.cancelKeyboardNavigation(true); },
            { "cancelKeyboardNavigation(resumePlayback: true)", "setPaused(false)" } },
        { "tracking rate 0 pauses", [](auto& p) { p.setTrackingRate(0); },
            { "setTrackingRate(0)", "setPaused(true)" } },
        { "tracking rate 2 plays", [](auto& p) { p.setTrackingRate(2); },
            { "setTrackingRate(2)", "setPaused(false)" } },
        { "rebase", [](auto& p) { p.rebaseTracking(8); },
            { "rebaseTracking(to: 8)", "seek(to: 8, accurate: true)" } },
        { "end tracking paused", [](auto& p) { EXPECT_EQ(p.endTracking(9, false), PlaybackPositionAuthority::engine); },
            { "endTracking(at: 9, resumePlayback: false)", "seek(to: 9, accurate: true)", "setPaused(true)" } },
        { "stop tracking", [](auto& p) { p.stopTracking(true); },
            { "stopTracking(paused: true)", "setPaused(true)" } },
        { "change direction does nothing more", [](auto& p) { p.changeKeyboardNavigationDirection(Direction::forward); },
            { "changeKeyboardNavigationDirection(to: forward)" } },
        { "step forward", [](auto& p) { stepForward(p); }, { "stepFrame(forward, traceSource: nil)" } },
        { "step backward", [](auto& p) { stepBackward(p); }, { "stepFrame(backward, traceSource: nil)" } },
        { "continuous scrub by position", [](auto& p) { finishContinuousScrubPosition(p, 4); },
            { "finishContinuousScrubPosition(at: 4, purpose: position)" } },
    };
    for (const auto& c : cases) {
        // The fixture and its playback serve all the cases, so the log is emptied before each
        // call.
        playback.clearCalls();
        c.call(playback);
        EXPECT_EQ(playback.calls(), c.expected) << c.name;
    }
}

TEST_F(PlaybackControllingDefaultsTest, SinglePressEndsInAnExactSeekAndACommittedScrubWithoutResuming)
{
    std::vector<CommittedScrubResult> settled;
    // The fake keeps this callback, although the interface's own setter would drop it, and so the
    // settled scrub can be observed.
    playback.setOnCommittedScrubSettled([&](const CommittedScrubResult& result) { settled.push_back(result); });

    playback.endKeyboardNavigation(10, true, KeyboardNavigationRelease::singlePress);

    // resumePlayback is true, yet no call unpauses the playback. A single press ends with the
    // exact seek, and the settled result reports the same position, 10.
    EXPECT_EQ(playback.calls(), (CallLog { "endKeyboardNavigation(at: 10, resumePlayback: true, singlePress)", "finishCommittedScrubPosition(at: 10, purpose: position)", "seek(to: 10, accurate: true)" }));
    EXPECT_EQ(settled, (std::vector<CommittedScrubResult> { { CommittedScrubPurpose::position(), 10 } }));
}

TEST_F(PlaybackControllingDefaultsTest, CompletionsRunAtOnceExceptTheAnchorWaitWhichRunsOnALaterTurn)
{
    int firstFrames = 0;
    int margins = 0;
    std::vector<bool> frames;
    // The default activates the renderer through the overload without a callback and then runs the
    // callback itself, before returning. The margin offset is handled in the same way.
    playback.activateVideoRenderer([&] { ++firstFrames; });
    playback.prepareSubtitleMarginOffset(2.5, [&] { ++margins; });
    // The completion is called even though there is no frame; it gets an empty optional, which is
    // recorded as false.
    playback.copyCurrentVideoFrame([&](std::optional<QImage> image) { frames.push_back(image.has_value()); });
    EXPECT_EQ(firstFrames, 1);
    EXPECT_EQ(margins, 1);
    EXPECT_EQ(frames, std::vector<bool> { false });
    EXPECT_EQ(playback.calls(), (CallLog { "activateVideoRenderer(onFirstFramePublished:)", "activateVideoRenderer()", "prepareSubtitleMarginOffset(2.5)", "setSubtitleMarginOffset(2.5)", "copyCurrentVideoFrame()" }));

    std::vector<bool> answers;
    PlaybackControlling& base = playback;
    // Both forms of the wait answer true without looking for an anchor. The answers are posted, so
    // they refer to the local vector until the events below have been delivered.
    base.waitForStablePlaybackAnchor(30, Continuation<bool>([&](bool reached) { answers.push_back(reached); }));
    base.waitForStablePlaybackAnchor(Continuation<bool>([&](bool reached) { answers.push_back(reached); }));
    // A caller can rely on its continuation not running inside the call that started the wait.
    EXPECT_TRUE(answers.empty());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(answers, (std::vector<bool> { true, true }));
}

TEST(PlaybackControlling, SubtitleMarginOffsetAppliesAWholeNumberInRange)
{
    // An empty applied value means that the offset is refused and nothing should be set.
    struct Case {
        double offset;
        std::optional<std::int64_t> applied;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    // A negative offset becomes 0, and halves round up, so 2.5 gives 3 and 2.4 gives 2. Large
    // finite offsets are held at 2147483647, the highest 32-bit signed value. Infinity is refused
    // and not held at that limit, as is a value that is not a number.
    for (const Case c : std::vector<Case> { { -4, 0 }, { 2.5, 3 }, { 2.4, 2 }, { 0, 0 }, { 1e12, 2147483647 },
             { 2147483647.4, 2147483647 }, { infinity, std::nullopt },
             { -infinity, std::nullopt },
             { std::numeric_limits<double>::quiet_NaN(), std::nullopt } }) {
        EXPECT_EQ(PlaybackControlling::appliedSubtitleMarginOffset(c.offset), c.applied) << c.offset;
    }
}

} // namespace
} // namespace orvan
