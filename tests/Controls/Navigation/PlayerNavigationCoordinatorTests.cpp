// The window's navigation on the real window, strip and presentation over a
// fake playback, with time moved by hand: what each key, hold, menu command
// and strip drag asks of the playback, where the strip's marker stands, what
// the precision label says and what the history is told.
#include "Controls/Keys/PlayerKeyBindingRouter.hpp"
#include "Controls/Navigation/PlayerNavigationCoordinator.hpp"
#include "FakeKeyPlayer.hpp"
#include "ManualScheduler.hpp"
#include "Playback/Model/Control/Operations/PlaybackOperations.hpp"
#include "Playback/Position/Scrubbing/ScrubbingOperations.hpp"
#include "PolicyOverride.hpp"
#include "Presentation/Coordinator/PlayerPresentationCoordinator.hpp"
#include "TraceCapture.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Views/Controls/ControlsView.hpp"
#include "WindowOnFakePlayback.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace orvan {
namespace {

using test::CallLog;
using namespace test::keys;

constexpr std::uint16_t digit3 = 20;

// The history's seek transactions, written into the recording's log.
class RecordingHistory final : public MediaHistoryCoordinating {
public:
    // Keeps a reference to the recording, which must therefore outlive this object. The fake
    // playback's side and the history share that recording, and the three seek methods below
    // prefix their notes with "history." so that the fixture can pick them out again.
    explicit RecordingHistory(test::Recording& recording)
        : r_(recording)
    {
    }
    bool canUndo() const override { return false; }
    bool canRedo() const override { return false; }
    void undo() override { }
    void redo() override { }
    // The undo side is inert: nothing can be undone and the snapshot is the empty one. Cases that
    // use this history therefore observe seek transactions alone.
    MediaSnapshot currentSnapshot() const override { return MediaSnapshot::empty; }
    MediaChangeHistory& journal() override { return journal_; }
    void clearSeekTransaction() override { r_.note("history.clearSeekTransaction"); }
    void beginSeek() override { r_.note("history.beginSeek"); }
    // Writes the position into the note, so a case checks the order of the calls and the recorded
    // target with one comparison, as in "history.finishSeek 15".
    void finishSeek(double position) override { r_.note("history.finishSeek " + test::describe(position)); }

private:
    // Not owned. It is the fixture's recording, the same one whose log load() clears.
    test::Recording& r_;
    MediaChangeHistory journal_;
};

// Builds a real controller whose presentation, navigation and history come from replaced factory
// entries. The cases drive it through the router or the navigation, move time with advance() and
// then read the fake playback's calls, the strip and the history's notes.
class Navigation : public test::WithPolicy, public test::WindowOnFakePlayback {
protected:
    // Starts from the default factory and replaces three of its entries. All replacements have to
    // be in place before makeController, because the factory is moved into it.
    void SetUp() override
    {
        PlayerCoordinatorFactory factory = this->factory();
        factory.presentation = [this](PlayerWindowController& player) {
            auto made = std::make_unique<PlayerPresentationCoordinator>(player,
                PlayerPresentationEnvironment {
                    .isAppActiveAndWindowKey = [] { return true; },
                    .pointerLocation = [] { return QPointF(400, 300); },
                });
            // The plain pointer is taken before ownership goes to the caller. It only observes,
            // and is of no use once the controller has been released.
            presentationCoordinator = made.get();
            return made;
        };
        factory.navigation = [this](PlayerWindowController& player) {
            auto made = PlayerNavigationCoordinator::make(player);
            // The cast is unchecked: it relies on make() returning a PlayerNavigationCoordinator.
            // It gives the cases access to methods beyond the type that the factory hands out.
            coordinator = static_cast<PlayerNavigationCoordinator*>(made.get());
            return made;
        };
        factory.history = [this](PlayerWindowController&) { return std::make_unique<RecordingHistory>(recording); };
        makeController(std::move(factory), &scheduler);
        controller->playerWindow().setGeometry(100, 100, 960, 540);
    }

    // The controller was given the address of scheduler, a member of this class, and such members
    // are destroyed before the base classes. Releasing the controller here lets it go while the
    // scheduler still exists.
    void TearDown() override { releaseController(); }

    // A video of the duration, paused at the position.
    void load(double duration, double position, MediaKind kind = MediaKind::video)
    {
        // A kind other than video loads the audio file. The duration and position are then
        // overwritten, so the defaults of the two helpers do not matter for them.
        PlaybackState state = kind == MediaKind::video ? video("clip.mp4", 1280, 720) : audio("tone.m4a");
        state.duration = duration;
        state.position = position;
        state.isPaused = true;
        publish(state);
        // Each case starts afresh: no request of an earlier one on the strip.
        strip().clearRequestedPositionPresentation(true);
        // Cleared last, so that whatever publishing the state and resetting the strip caused is
        // not counted as the case's own. Values set directly on the fake, such as isScrubbing or
        // navigationPosition, are not reset here.
        playback->clearCalls();
        recording.log.clear();
    }

    PlayerNavigationCoordinator& navigation() const { return *coordinator; }
    ControlsView& strip() const { return controller->controlsView(); }
    PlayerKeyBindingRouter& router() const { return navigation().keyBindingRouter(); }

    // Returns the router's answer, which the cases about refused keys expect to be false. The key
    // stays down until release() is called with the same code.
    bool press(std::uint16_t key, KeyModifierFlags modifiers = KeyModifierFlags::none)
    {
        return router().keyDown({ key, modifiers, false }, *controller);
    }
    void release(std::uint16_t key) { router().keyUp({ key, KeyModifierFlags::none, false }, *controller); }
    void tap(std::uint16_t key, KeyModifierFlags modifiers = KeyModifierFlags::none)
    {
        press(key, modifiers);
        release(key);
    }

    // Time passes as the display refreshes: the held motions move each frame.
    void advance(double seconds)
    {
        // Splits the time into frames of 1/60 s, with a shorter last one for any remainder: 0.05 s
        // makes three frames. The bound of 1e-9 instead of 0 keeps a rounding residue of the
        // repeated subtraction from adding another frame.
        for (double left = seconds; left > 1e-9; left -= 1.0 / 60) {
            // The scheduler goes first, so a timer due in this frame has run before the held
            // motions are updated.
            scheduler.advance(std::min(left, 1.0 / 60));
            // Asked for again in each frame, since a timer or the last update may have started or
            // ended the motion; null means that none is running.
            if (KeyboardContinuousMotion* motion = navigation().keyboardTimeNavigationMotion())
                motion->update();
            navigation().updateKeyboardFrameHold();
        }
    }

    // The playback's calls that start with one of the prefixes.
    CallLog calls(const std::vector<std::string>& prefixes = {}) const
    {
        // Keeps the order in which the calls were made, so comparing the result checks the
        // sequence as well. Listing a prefix that is missing from the expected log proves that the
        // call was not made.
        CallLog found;
        for (const auto& call : playback->calls()) {
            // The test for an empty list is needed because any_of over no prefixes is false, which
            // would drop every call instead of keeping them all.
            if (prefixes.empty()
                || std::ranges::any_of(prefixes, [&](const std::string& prefix) { return call.starts_with(prefix); }))
                found.push_back(call);
        }
        return found;
    }
    test::Log history() const
    {
        // The log is shared by everything that notes into the recording, so the history's entries
        // are picked out by their prefix.
        test::Log found;
        for (const auto& entry : recording.log) {
            if (entry.starts_with("history."))
                found.push_back(entry);
        }
        return found;
    }
    std::optional<std::string> label() const
    {
        // An empty optional means that the strip shows no precision text, which differs from
        // showing an empty one.
        const auto text = strip().displayedPrecisionText();
        return text ? std::optional(text->toStdString()) : std::nullopt;
    }

    test::ManualScheduler scheduler;
    PlayerNavigationCoordinator* coordinator = nullptr;
    PlayerPresentationCoordinator* presentationCoordinator = nullptr;
};

// MARK: - Seeking

TEST_F(Navigation, TheSeekStepAndItsMenuTitlesFollowTheDuration)
{
    // The steps grow with the duration but not in proportion: the long one is a tenth of 30 s and
    // of 120 s, but a twentieth of 600 s.
    const struct {
        double duration;
        double standard;
        double longStep;
    } cases[] = { { 30, 1, 3 }, { 600, 5, 30 }, { 120, 2, 12 } };
    for (const auto& each : cases) {
        load(each.duration, 0);
        EXPECT_EQ(navigation().seekStep(false), each.standard) << each.duration;
        EXPECT_EQ(navigation().seekStep(true), each.longStep) << each.duration;
    }
    load(30, 0);
    EXPECT_EQ(navigation().seekMenuTitle("Back", false), "Back 1s");
    EXPECT_EQ(navigation().seekMenuTitle("Forward", true), "Forward 3s");
    publish(PlaybackState {});
    EXPECT_EQ(navigation().seekMenuTitle("Back", false), "Back 5s") << "the configured steps without media";
    EXPECT_EQ(navigation().seekMenuTitle("Forward", false), "Forward 5s");
}

// A tap jumps with a keyframe tolerance; the marker waits at the origin
// until the engine says where the jump landed, or for 0.1 s.
TEST_F(Navigation, ATappedArrowWaitsAtItsOriginForTheLanding)
{
    // The first run reports the landing at 14.2 s, the second reports nothing and lets the wait
    // run out.
    for (const bool reported : { true, false }) {
        load(600, 10);
        tap(right);
        EXPECT_EQ(strip().requestedPosition(), 10) << "the marker stays at the origin";
        ASSERT_EQ(calls({ "previewKeyboardNavigation" }), (CallLog { "previewKeyboardNavigation(to: 15, forward)" }));
        // The policy is read from the last request, the one that the tap has just made. Its
        // progress origin is the 10 s where the playback stood, not the 15 s asked for.
        const ApproximateSeekPolicy policy = playback->keyboardSeekPolicies.back();
        EXPECT_EQ(policy.maximumKeyframeError, 1);
        EXPECT_EQ(policy.progressOrigin, 10);
        EXPECT_EQ(policy.acquisition, ApproximateSeekPolicy::Acquisition::keyboardPress());
        if (reported)
            navigation().approximateSeekResolved({ .requestedPosition = 15, .resolvedPosition = 14.2 });
        // Half of the 0.1 s wait, so without a report the marker must still be at 10. With one it
        // may have started to glide but must not have reached 14.2.
        advance(0.05);
        // On its way from the origin, or (unreported) still waiting there.
        const double shown = strip().requestedPosition().value_or(-1);
        EXPECT_GE(shown, 10) << reported;
        EXPECT_LT(shown, reported ? 14.2 : 10.000001) << reported;
        advance(1);
        EXPECT_EQ(strip().requestedPosition(), reported ? 14.2 : 15) << "it glided to the landing";
        // In both runs the history gets the requested 15, not the 14.2 where the picture landed.
        EXPECT_EQ(history(), (test::Log { "history.beginSeek", "history.finishSeek 15" }));
    }
}

// A step of 5 s would lead from 2 to -3 and from 598 to 603. The request is cut to 0 and 600, the
// limits of the media, and is still sent.
TEST_F(Navigation, ATapStopsAtTheEndsOfTheMedia)
{
    load(600, 2);
    tap(left);
    EXPECT_EQ(calls({ "previewKeyboardNavigation" }), (CallLog { "previewKeyboardNavigation(to: 0, backward)" }));
    load(600, 598);
    tap(right);
    EXPECT_EQ(calls({ "previewKeyboardNavigation" }), (CallLog { "previewKeyboardNavigation(to: 600, forward)" }));
}

// Held past the threshold: exact previews in order, one history seek from
// the press to the release; Shift switches the step both ways at once.
TEST_F(Navigation, AHeldArrowPreviewsExactlyAndRecordsOneSeek)
{
    // Three stretches of holding follow, each long enough for one repeat, with Shift down during
    // the middle one. The modifier change reaches the router while the arrow stays pressed, so the
    // hold must pick up the new step without another key press.
    load(600, 100);
    press(right);
    advance(0.3);
    router().modifiersChanged(KeyModifierFlags::shift, *controller);
    advance(0.1);
    router().modifiersChanged(KeyModifierFlags::none, *controller);
    advance(0.1);
    release(right);
    advance(1);
    // The press and three repeats make four policies. The check comes before the loop because the
    // loop would pass without testing anything if no repeat had been sent.
    ASSERT_GT(playback->keyboardSeekPolicies.size(), 3u);
    // Starts at 1, since the policy at 0 belongs to the press itself, which still tolerates a
    // keyframe error. The repeats ask for exact frames, in order.
    for (std::size_t index = 1; index < playback->keyboardSeekPolicies.size(); ++index) {
        const auto& policy = playback->keyboardSeekPolicies[index];
        EXPECT_EQ(policy.maximumKeyframeError, 0) << index;
        EXPECT_EQ(policy.acquisition, ApproximateSeekPolicy::Acquisition::ordered()) << index;
    }
    // 105 at the press, then 10 steps a second from 0.2 s: one of 5 s, one
    // of 30 s with Shift, one of 5 s again.
    const CallLog ends = calls({ "endKeyboardNavigation" });
    // 100 + 5 at the press, then 110, 140 and 145. The end is sent once, at the last target, and
    // the history gets that same position.
    EXPECT_EQ(ends, (CallLog { "endKeyboardNavigation(at: 145, resumePlayback: false, continuousHold)" }));
    EXPECT_EQ(history(), (test::Log { "history.beginSeek", "history.finishSeek 145" }));
    EXPECT_FALSE(presentationCoordinator->isKeyboardSeekIndicatorHeld());
}

// Held into the start, the hold ends there and the strip lets its request
// go, so the state at the start confirms it.
TEST_F(Navigation, AHoldIntoTheStartLetsTheStripsRequestGo)
{
    load(10, 9.9);
    press(left);
    // 3 s leave ample time to step down from 9.9 to 0 before the key comes up.
    advance(3);
    release(left);
    advance(1);
    // One end call in all: releasing the key after the hold has reached 0 adds no second one.
    EXPECT_EQ(calls({ "endKeyboardNavigation" }),
        (CallLog { "endKeyboardNavigation(at: 0, resumePlayback: false, continuousHold)" }));
    EXPECT_FALSE(strip().keepsRequestedPositionPresentation());
    // Accepts two outcomes: the presentation has settled, or the strip still shows the requested
    // 0. Any other requested position fails while it is unsettled.
    EXPECT_TRUE(navigation().isPositionPresentationSettled() || strip().requestedPosition() == 0);
}

// Two arrows share one hold. Pressing the second changes the direction of the running navigation,
// releasing it gives the direction back to the first, and the navigation ends when the last one
// comes up. That is why the history sees a single beginSeek.
TEST_F(Navigation, TheSecondArrowTurnsAHoldAroundAndTheFirstTakesOverAgain)
{
    load(600, 100);
    press(right);
    advance(0.3);
    press(left);
    EXPECT_EQ(calls({ "changeKeyboardNavigationDirection" }),
        (CallLog { "changeKeyboardNavigationDirection(to: backward)" }));
    release(left);
    EXPECT_TRUE(navigation().isTimeNavigationHeld()) << "the right arrow, held all along, navigates on";
    release(right);
    EXPECT_FALSE(navigation().isTimeNavigationHeld());
    EXPECT_EQ(history().front(), "history.beginSeek");
    EXPECT_EQ(std::ranges::count(history(), std::string("history.beginSeek")), 1);
}

// A digit pressed again where its seek landed only glides the marker.
TEST_F(Navigation, ADigitTwiceSendsOneSeek)
{
    load(600, 100);
    tap(digit5);
    // Digit 5 asks for half of the 600 s. The tolerance of 3 s checked next lets the seek land on
    // a nearby keyframe.
    EXPECT_EQ(calls({ "replaceScrubPositionTarget" }),
        (CallLog { "replaceScrubPositionTarget(300, evenIfDisplayed: false, presentationDirection: nil)" }));
    EXPECT_EQ(playback->scrubSeekPolicies.back().maximumKeyframeError, 3) << "half a percent of the duration";
    // The case plays the engine's part: it reports that the seek for digit 5 landed at 298.48,
    // which is 1.52 s short of 300 and within the tolerance, and then moves the fake's position
    // there. Without both, the second tap would not meet the situation under test.
    navigation().committedScrubSettled({ CommittedScrubPurpose::percentage(5), 298.48 });
    playback->values.state.position = 298.48;
    playback->clearCalls();
    tap(digit5);
    EXPECT_EQ(calls({ "replaceScrubPositionTarget" }), CallLog {});
    // The second tap finishes at the landing and not at 300, so the marker has a place to go while
    // the picture stays where it is.
    EXPECT_EQ(calls({ "finishCommittedScrubPosition" }),
        (CallLog { "finishCommittedScrubPosition(at: 298.48, purpose: percentage(5))" }));
}

// The flag is set on the fake directly, after load(), so no scrubbing call of the set-up stands in
// the log. The list covers a new target, a committed finish and the start of another scrub.
TEST_F(Navigation, NoDigitSeeksWhileAScrubRuns)
{
    load(600, 100);
    playback->values.isScrubbing = true;
    tap(digit5);
    EXPECT_EQ(calls({ "replaceScrubPositionTarget", "finishCommittedScrubPosition", "setScrubbing" }), CallLog {});
}

// The second argument decides whether the seek enters the history. A seek without it clears any
// open transaction; the seek that follows must still begin and finish its own, so nothing of the
// first may linger.
TEST_F(Navigation, ASeekWithoutHistoryRecordsNoneAndLeavesTheNextOneRecording)
{
    load(600, 100);
    navigation().seek(200, false, std::nullopt);
    EXPECT_EQ(history(), (test::Log { "history.clearSeekTransaction" }));
    recording.log.clear();
    navigation().seek(0, true, std::nullopt);
    EXPECT_EQ(history(), (test::Log { "history.beginSeek", "history.finishSeek 0" }));
}

// The key is released only after the cancellation and before the logs are read, so a release that
// still finished the seek would show up as an extra finishSeek or endKeyboardNavigation.
TEST_F(Navigation, CancellingDuringAHoldRecordsNothingAndDropsEveryIndicatorHold)
{
    load(600, 100);
    press(right);
    advance(0.3);
    // One more hold, taken directly. Cancelling has to bring the count to 0 whoever took the
    // holds, not merely give back one.
    presentationCoordinator->beginKeyboardSeekIndicatorHold();
    navigation().cancelKeyboardNavigation();
    EXPECT_FALSE(navigation().isTimeNavigationHeld());
    EXPECT_EQ(presentationCoordinator->keyboardSeekIndicatorHoldCount(), 0);
    release(right);
    EXPECT_EQ(history(), (test::Log { "history.beginSeek", "history.clearSeekTransaction" }));
    EXPECT_EQ(calls({ "endKeyboardNavigation", "cancelKeyboardNavigation" }),
        (CallLog { "cancelKeyboardNavigation(resumePlayback: false)" }));
}

// MARK: - Tracking

TEST_F(Navigation, ATappedTrackingKeyTracksOnUntilPlayOrPauseEndsIt)
{
    // The two runs differ in how tracking ends: toggling leaves the playback paused, playing
    // resumes it. Both must take the rate off the strip and let the indicator go.
    for (const bool toggles : { true, false }) {
        load(600, 100);
        tap(l);
        EXPECT_EQ(calls({ "setTrackingRate" }), (CallLog { "setTrackingRate(0.25)" }));
        EXPECT_EQ(playback->values.userFacingPlaybackState, UserFacingPlaybackState::tracking) << "after the release";
        EXPECT_TRUE(strip().isTrackingRateDisplayed());
        // Set apart from the loaded 100, so the expected 104 shows that tracking ends at the
        // navigation position and not at the published one.
        playback->values.navigationPosition = 104;
        if (toggles)
            PlaybackOperations::togglePlayPause(navigation());
        else
            PlaybackOperations::play(navigation());
        EXPECT_EQ(calls({ "endTracking" }),
            (CallLog { toggles ? "endTracking(at: 104, resumePlayback: false)"
                               : "endTracking(at: 104, resumePlayback: true)" }));
        EXPECT_FALSE(strip().isTrackingRateDisplayed());
        EXPECT_FALSE(presentationCoordinator->isKeyboardSeekIndicatorHeld());
        // load() leaves this value alone, so without the reset the second run would begin with the
        // 104 of the first.
        playback->values.navigationPosition.reset();
    }
}

// One step down from a rate of 2 reaches the preferred speed of 1. Instead of setting a tracking
// rate of 1, the navigation ends tracking and resumes normal playback, and the label changes from
// a rate to a speed.
TEST_F(Navigation, TrackingDownToThePreferredSpeedPlaysOnAndShowsTheSpeed)
{
    load(600, 100);
    PlaybackOperations::selectTrackingRate(2, navigation());
    playback->clearCalls();
    tap(j);
    EXPECT_EQ(calls({ "setTrackingRate", "endTracking" }), (CallLog { "endTracking(at: 100, resumePlayback: true)" }));
    EXPECT_EQ(strip().precisionContent(), ControlsView::PrecisionContent::speed(1));
}

// The label speaks of the file it was shown on: the next one opens without
// the speed, rate or frame number of the one before.
TEST_F(Navigation, ANewFileOpensWithoutTheLabelOfTheOneBefore)
{
    const std::function<void()> shows[] = {
        [this] { PlaybackOperations::selectPreferredNormalPlaybackSpeed(3, navigation()); },
        [this] { PlaybackOperations::selectTrackingRate(2, navigation()); },
    };
    for (const auto& show : shows) {
        load(600, 100);
        show();
        // The label has to be there first; otherwise its absence after the next file would prove
        // nothing.
        ASSERT_TRUE(label().has_value());
        PlaybackState next = video("next.mp4", 1280, 720);
        next.duration = 300;
        next.isPaused = true;
        publish(next);
        EXPECT_EQ(label(), std::nullopt);
        EXPECT_EQ(strip().precisionContent(), ControlsView::PrecisionContent::none());
    }
}

// Held through 0 the snap to a pause is kept for the next step, which goes
// on backward.
TEST_F(Navigation, JHeldThroughAPauseTracksOnBackward)
{
    load(600, 100);
    tap(l);
    playback->clearCalls();
    press(j);
    // The press takes the rate from 0.25 to 0, which ends tracking paused. The repeat within these
    // 0.3 s goes one step further, to -0.25, and so starts tracking again.
    advance(0.3);
    release(j);
    EXPECT_EQ(calls({ "setTrackingRate", "endTracking" }),
        (CallLog { "endTracking(at: 100, resumePlayback: false)", "setTrackingRate(-0.25)" }));
}

// While a scrub runs, the toggle selects the paused state but sends no endTracking, which would
// move the engine away from the scrub. The prefix is listed to prove that it is missing.
TEST_F(Navigation, TrackingThatEndsDuringAStripDragLeavesTheEngineToTheScrub)
{
    load(600, 100);
    tap(l);
    playback->values.isScrubbing = true;
    playback->clearCalls();
    PlaybackOperations::togglePlayPause(navigation());
    EXPECT_EQ(calls({ "endTracking", "selectUserFacingPlaybackState", "setPausedInternally" }),
        (CallLog { "selectUserFacingPlaybackState(paused)", "setPausedInternally(true)" }));
}

// MARK: - Mouse scrubbing

TEST_F(Navigation, AStripDragToleratesOneDevicePixelOfVideo)
{
    strip().setGeometry(0, 480, 1920, 60);
    // The tolerance counts device pixels, not points: 960 s over 1920 pixels is 0.5 s each. On a
    // display with a ratio of 2 it would be 0.25 s, so the case stops here if the ratio is not 1.
    ASSERT_EQ(strip().width() * strip().devicePixelRatioF(), 1920);
    load(960, 100);
    ASSERT_TRUE(ScrubbingOperations::startScrubbing(navigation(), ScrubbingPresentation::directControl));
    // The first update has no direction yet and counts as the press on the timeline. The next one,
    // with a direction, asks for frames in order.
    navigation().updateMouseScrubbing(200, std::nullopt);
    EXPECT_EQ(playback->scrubSeekPolicies.back().maximumKeyframeError, 0.5);
    EXPECT_EQ(playback->scrubSeekPolicies.back().acquisition, ApproximateSeekPolicy::Acquisition::timelinePress());
    navigation().updateMouseScrubbing(210, OrderedFramePresentation::Direction::forward);
    EXPECT_EQ(playback->scrubSeekPolicies.back().acquisition,
        ApproximateSeekPolicy::Acquisition::orderedWithInitialAcquisition());
    navigation().finishMouseScrubbing(210);
    EXPECT_EQ(calls({ "finishCommittedScrubPosition" }),
        (CallLog { "finishCommittedScrubPosition(at: 210, purpose: position)" }));

    load(960, 100, MediaKind::audio);
    ScrubbingOperations::startScrubbing(navigation(), ScrubbingPresentation::directControl);
    navigation().updateMouseScrubbing(200, OrderedFramePresentation::Direction::forward);
    EXPECT_EQ(playback->scrubSeekPolicies.back(), ApproximateSeekPolicy::exactWithIntermediaryFrames()) << "sound";
    // The direction was given as forward but is not passed on for sound, and the policy is exact,
    // with no pixel tolerance.
    EXPECT_EQ(calls({ "replaceScrubPositionTarget" }),
        (CallLog { "replaceScrubPositionTarget(200, evenIfDisplayed: false, presentationDirection: nil)" }));
    // The strip reports no position: the scrub ends where the playback is.
    navigation().finishMouseScrubbing(std::nullopt);
    // 100 is the fake's own position, which the request for 200 did not move. Without a reported
    // position the scrub ends through the continuous call and not the committed one.
    EXPECT_EQ(calls({ "finishContinuousScrubPosition", "finishCommittedScrubPosition" }),
        (CallLog { "finishContinuousScrubPosition(at: 100, purpose: position)" }));
}

// MARK: - Frame keys and the precision label

TEST_F(Navigation, HeldFrameKeysPlayAQuarterSpeedAndEndPaused)
{
    const struct {
        const char* name;
        std::vector<std::pair<std::uint16_t, bool>> keys; // key, pressed
        CallLog calls;
    } cases[] = {
        { "period held", { { period, true }, { period, false } },
            { "stepFrame(forward, traceSource: ordinaryPause)", "setTrackingRate(0.25)",
                "endTracking(at: 100, resumePlayback: false)" } },
        { "comma held", { { comma, true }, { comma, false } },
            { "stepFrame(backward, traceSource: ordinaryPause)", "setTrackingRate(-0.25)",
                "endTracking(at: 100, resumePlayback: false)" } },
        { "comma over a held period turns round without a step",
            { { period, true }, { comma, true }, { comma, false }, { period, false } },
            { "stepFrame(forward, traceSource: ordinaryPause)", "setTrackingRate(0.25)", "setTrackingRate(-0.25)",
                "setTrackingRate(0.25)", "endTracking(at: 100, resumePlayback: false)" } },
    };
    for (const auto& each : cases) {
        load(600, 100);
        for (const auto& [key, pressed] : each.keys) {
            if (pressed)
                press(key);
            else
                release(key);
            // Time passes after releases as well, so a repeat that outlived its key would add a
            // call to the log.
            advance(0.3);
        }
        // In the last case the period steps once and then tracks at 0.25; the comma turns it to
        // -0.25 without a step, its release brings 0.25 back, and the period's release ends it.
        // The position stays 100 since the fake does not move by itself.
        EXPECT_EQ(calls({ "stepFrame", "setTrackingRate", "endTracking" }), each.calls) << each.name;
        EXPECT_EQ(playback->values.userFacingPlaybackState, UserFacingPlaybackState::paused) << each.name;
        EXPECT_FALSE(navigation().isFrameNavigationHeld()) << each.name;
    }
}

// Menu steps count on from the number last shown, within the media's frames.
TEST_F(Navigation, MenuStepsShowConsecutiveFrameNumbersWithinTheMedia)
{
    // The frame number labels that this case reads depend on this setting.
    changePolicy([](auto& configuration) { configuration.experimental.estimateFrameNumber = true; });
    const struct {
        std::int64_t estimated;
        KeyboardNavigationDirection direction;
        // Two steps, a third 1.9 s later the other way.
        std::vector<std::string> labels;
    } cases[] = {
        { 100, KeyboardNavigationDirection::forward, { "~ 101", "~ 102", "~ 101" } },
        { 0, KeyboardNavigationDirection::backward, { "~ 000", "~ 000", "~ 001" } },
        { 249, KeyboardNavigationDirection::forward, { "~ 249", "~ 249", "~ 248" } },
    };
    const auto reversed = [](KeyboardNavigationDirection direction) {
        return direction == KeyboardNavigationDirection::forward ? KeyboardNavigationDirection::backward
                                                                 : KeyboardNavigationDirection::forward;
    };
    for (const auto& each : cases) {
        PlaybackState state = video("clip.mp4", 1280, 720);
        state.duration = 10;
        // 25 frames a second: frame 100 stands at 4 s, and 10 s hold 250 frames, numbered 0 to
        // 249. The second and third cases start at those two limits, where a step outwards repeats
        // the number.
        state.position = static_cast<double>(each.estimated) / 25;
        state.estimatedFrameNumber = each.estimated;
        state.estimatedFrameCount = 250;
        state.isPaused = true;
        publish(state);
        std::vector<std::string> shown;
        for (int step = 0; step < 2; ++step) {
            navigation().stepFrame(each.direction);
            shown.push_back(label().value_or("none"));
        }
        // 2 s after the last step the label expires and forgets its number:
        // the next step counts from the estimate again.
        advance(1.9);
        // At 1.9 s the label still holds its number, so the first case goes from 102 back to 101.
        // Counting from the published estimate, which stays at 100, would give 99.
        navigation().stepFrame(reversed(each.direction));
        shown.push_back(label().value_or("none"));
        EXPECT_EQ(shown, each.labels) << each.estimated;
        advance(2.1);
        navigation().stepFrame(each.direction);
        EXPECT_EQ(label(), each.labels[0]) << each.estimated;
        // Lets the label expire before the next case, which publishes its state without load() and
        // must not count on from this one.
        advance(2.1);
    }
}

// While playing, the label shows the estimate itself, 100, and not the 101 that a step from a
// pause would show.
TEST_F(Navigation, AStepWhilePlayingShowsTheCurrentEstimateAndTracesThatItPlayed)
{
    changePolicy([](auto& configuration) { configuration.experimental.estimateFrameNumber = true; });
    PlaybackState state = video("clip.mp4", 1280, 720);
    state.duration = 10;
    state.position = 4;
    state.estimatedFrameNumber = 100;
    state.estimatedFrameCount = 250;
    publish(state);
    playback->values.userFacingPlaybackState = UserFacingPlaybackState::playing;
    // Has to exist before the step, so that the step's record falls within the capture.
    test::TraceCapture trace;
    navigation().stepFrame(KeyboardNavigationDirection::forward);
    EXPECT_EQ(label(), "~ 100");
    const auto records = trace.stop({ "frame.nextActivated" });
    // Stops the case if there is no record, since front() on an empty list is undefined.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().payload.at("expectedPlaying"), PlaybackTraceValue(true));
}

// MARK: - Input that cannot act

TEST_F(Navigation, KeysThatCannotActChangeNothingAndLeaveNoKeyHeld)
{
    load(10, 5, MediaKind::audio);
    // Neither frame key is released afterwards, so a refused press that was remembered would leave
    // a key held.
    EXPECT_FALSE(press(period)) << "frame keys are for video";
    EXPECT_FALSE(press(comma));
    load(10, 5);
    recording.isTransitioning = true;
    for (const std::uint16_t key : { right, period, digit5, home, l })
        tap(key);
    recording.isTransitioning = false;
    PlaybackState empty = video("still.png", 640, 480);
    empty.duration = 0;
    publish(empty);
    playback->clearCalls();
    // Without a duration a percentage names no position, so the digit is refused. It is not
    // released either, and the checks for held keys below rely on that.
    EXPECT_FALSE(press(digit3));
    tap(end);
    EXPECT_EQ(calls({ "previewKeyboardNavigation", "stepFrame", "replaceScrubPositionTarget", "setTrackingRate",
                  "setScrubbing", "finishCommittedScrubPosition" }),
        CallLog {});
    EXPECT_FALSE(navigation().isTimeNavigationHeld());
    EXPECT_FALSE(navigation().isFrameNavigationHeld());
    for (const PlayerKeyGroup group : { PlayerKeyGroup::position, PlayerKeyGroup::trackingSpeed })
        EXPECT_FALSE(router().hasHeldKey(group));
}

} // namespace
} // namespace orvan
