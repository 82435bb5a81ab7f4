// Unusual media a careless user brings, on the real engine: a still image, a
// clip of one picture, the last picture, sound alone, a gap of a day in the
// timestamps and a playlist under a media file's name. Every request ends
// within the time the driver gives it, in the state a user expects, and the
// trace says why and passes the offline checker.
#include "Diagnostics/Analysis/TraceCheck/PlaybackTraceCheckCommand.hpp"
#include "Playback/Position/PositionOperations.hpp"

#include "CleanTrace.hpp"
#include "ControllerFixtures.hpp"
#include "TestMedia.hpp"
#include "TraceCapture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;

// As long as orvan-drive lets one request take.
constexpr double requestLimit = 10;

struct Request {
    enum class Kind { play,
        wait,
        seek,
        stepForward,
        stepBackward } kind;
    double value = 0; // seconds to wait, the target of an exact seek, or the steps
};

class ControllerOnUnusualMedia;

// Empty requests mean that the file is expected to be refused. The expectation is then not called
// and may stay empty, as in the playlist's row.
struct UnusualMediaCase {
    std::string name;
    std::filesystem::path file;
    std::vector<Request> requests;
    std::function<void(ControllerOnUnusualMedia&)> expect;
    friend void PrintTo(const UnusualMediaCase& entry, std::ostream* out) { *out << entry.name; }
};

class ControllerOnUnusualMedia : public ControllerOnShownView, public testing::WithParamInterface<UnusualMediaCase> {
public:
    using ControllerOnShownView::controller;
    using ControllerOnShownView::shownFrame;

    // Opened paused, as the driver opens it; none when it failed, with the
    // reason.
    std::optional<std::string> open(const std::filesystem::path& file)
    {
        std::optional<std::string> failure;
        bool ready = false;
        controller->setOnLoadFailure([&](const std::filesystem::path&, const std::string& message) { failure = message; });
        controller->setOnVideoFrameReady([&](const std::filesystem::path&) { ready = true; });
        // Sound alone brings no video frame, so an audio-only state counts as ready too. The or
        // keeps a frame already seen from being undone by a later state.
        controller->setOnStateChange([&](const PlaybackState& state) { ready = ready || state.isAudioOnly(); });
        controller->activateVideoRenderer([] {});
        controller->load(file, std::nullopt, 1, true, false);
        // Read before the main loop runs again, so it is true only when load() reported the
        // failure from within its own call.
        failedAtOnce = failure.has_value();
        EXPECT_TRUE(runMainUntil([&] { return ready || failure; }, 30));
        controller->setOnVideoFrameReady({});
        controller->setOnStateChange({});
        if (failure) {
            return failure;
        }
        controller->presentPreparedVideoFrame();
        controller->completePendingLoad();
        EXPECT_TRUE(settles());
        return std::nullopt;
    }

    // Carries out one request and returns when it has ended, so the next starts from a finished
    // state. A missed limit is a non-fatal failure, and the later requests still run.
    void perform(const Request& request)
    {
        switch (request.kind) {
        case Request::Kind::play:
            controller->setPaused(false);
            // Two ends are accepted: movement on a clock, or a pause where nothing is left to
            // play, as on a still image. The pause must then settle as well.
            EXPECT_TRUE(ends([&] { return !isMoving() || movesOnItsOwnClock(); })) << "play";
            if (!isMoving()) {
                EXPECT_TRUE(settles()) << "play ended paused";
            }
            return;
        case Request::Kind::wait:
            // The condition is never met, so the loop runs for the full time, and the result says
            // nothing worth checking.
            runMainUntil([] { return false; }, request.value);
            return;
        case Request::Kind::seek:
            controller->seek(request.value, true);
            // Ends when the user's position operation is gone. A seek during playback may go on
            // playing, so a settled pause is asked for only when nothing moves, as after a seek
            // past the end of the sound.
            EXPECT_TRUE(ends([&] { return !controller->positionOperations().hasUserPositionOperation(); }))
                << "seek " << request.value;
            EXPECT_TRUE(isMoving() || settles()) << "seek " << request.value;
            return;
        case Request::Kind::stepForward:
        case Request::Kind::stepBackward:
            // A value of 5 gives steps 0 to 4. Each waits for the one before it, so the steps do
            // not pile up and every one is judged by itself.
            for (int step = 0; step < request.value; ++step) {
                controller->stepFrame(request.kind == Request::Kind::stepForward ? KeyboardNavigationDirection::forward
                                                                                 : KeyboardNavigationDirection::backward,
                    std::nullopt);
                // Playing sound can be at rest in this sense, with no transition and no step
                // waiting, so a refused step ends here without a pause.
                EXPECT_TRUE(ends([&] { return atRest(); })) << "step " << step;
                EXPECT_TRUE(isMoving() || settles()) << "step " << step;
            }
            return;
        }
    }

    bool isMoving() const { return controller->userFacingPlaybackState() != UserFacingPlaybackState::paused; }

    // Of the trace, once stopped.
    std::size_t recorded(const std::string& name) const
    {
        // Reads the records, which stay empty until expectCleanTrace() has run; a call before that
        // gives 0.
        return std::count_if(records.begin(), records.end(), [&](const auto& record) { return record.name == name; });
    }

    void expectPausedAtTheEnd()
    {
        EXPECT_EQ(controller->userFacingPlaybackState(), UserFacingPlaybackState::paused);
        EXPECT_TRUE(controller->state().isPaused);
        EXPECT_TRUE(controller->state().isAtEnd);
    }

    // Stops the trace, whose records the expectations then read.
    void expectCleanTrace() { records = test::expectCleanTrace(trace); }

    TraceCapture trace;
    std::vector<PlaybackTraceRecord> records;
    bool failedAtOnce = false;

private:
    bool ends(const std::function<bool()>& condition)
    {
        // The limit holds for a single wait, so a request that also settles, or has several steps,
        // can take longer in total.
        const bool ended = runMainUntil(condition, requestLimit);
        EXPECT_TRUE(ended) << controller->playbackDiagnosticsSnapshot().displayText();
        return ended;
    }

    // No transition in force, no step waiting.
    bool atRest()
    {
        return controller->movementRegime() != PlaybackMovementRegime::goalDirected
            && !controller->hasPendingFrameSteps();
    }

    bool movesOnItsOwnClock()
    {
        const auto regime = controller->movementRegime();
        return atRest() && (regime == PlaybackMovementRegime::primaryClock || regime == PlaybackMovementRegime::logicalClock);
    }

    // Paused on an anchor, with what was published caught up.
    bool settles()
    {
        // Kept outside the condition so that a failure prints the last snapshot that was tested.
        PlaybackDiagnosticsSnapshot snapshot;
        const bool settled = runMainUntil(
            [&] {
                snapshot = controller->playbackDiagnosticsSnapshot();
                // The snapshot can show a settled pause before the published state has caught up,
                // so the published position must equal the navigation position before an
                // expectation reads it.
                return atRest() && isSettledPause(snapshot) && controller->state().isPaused
                    && controller->state().position == controller->navigationPosition();
            },
            requestLimit);
        EXPECT_TRUE(settled) << snapshot.displayText();
        return settled;
    }
};

TEST_P(ControllerOnUnusualMedia, EveryRequestEndsInTheStateAUserExpects)
{
    const auto& entry = GetParam();
    if (const auto failure = open(entry.file)) {
        ASSERT_FALSE(entry.requests.size()) << *failure;
        EXPECT_TRUE(failedAtOnce) << "refused before the engine opened anything";
        EXPECT_EQ(*failure, "It is a list of other files, not a media file.");
        EXPECT_FALSE(controller->state().url);
        expectCleanTrace();
        EXPECT_EQ(recorded("media.loadFailed"), 1u);
        return;
    }
    for (const auto& request : entry.requests) {
        perform(request);
    }
    // The trace is stopped first because the row's expectations count its records.
    expectCleanTrace();
    // Calling an empty function throws, so a playlist that opened after all would fail here.
    entry.expect(*this);
}

using Kind = Request::Kind;

// Play where nothing follows ends at once, as playing into the end does.
void playEndsPausedAtTheEnd(ControllerOnUnusualMedia& test)
{
    test.expectPausedAtTheEnd();
    EXPECT_EQ(test.recorded("playback.playEndedAtEnd"), 1u);
    EXPECT_EQ(test.shownFrame(), 0);
}

// The counter clip runs 10 s at 25 pictures a second, which gives pictures 0 to 249 of 0.04 s
// each. The last starts at 249 × 0.04 = 9.96, so a seek to 9.97 lands on it.
const UnusualMediaCase cases[] = {
    { "StillImage", TestMedia::Unusual::stillImage(), { { Kind::play } }, playEndsPausedAtTheEnd },
    { "OnePicture", TestMedia::Unusual::onePicture(), { { Kind::play } }, playEndsPausedAtTheEnd },
    { "LastPicture", TestMedia::counter720p(), { { Kind::seek, 9.97 }, { Kind::play } },
        [](ControllerOnUnusualMedia& test) {
            test.expectPausedAtTheEnd();
            EXPECT_EQ(test.recorded("playback.playEndedAtEnd"), 1u);
            EXPECT_EQ(test.shownFrame(), 249);
        } },
    { "SeekPastTheEndOfSound", TestMedia::Unusual::threeSecondsOfMP3(),
        { { Kind::play }, { Kind::wait, 2 }, { Kind::seek, 3.9 } },
        [](ControllerOnUnusualMedia& test) {
            test.expectPausedAtTheEnd();
            // The target of 3.9 lies past about three seconds of sound and is brought back to the
            // duration exactly.
            EXPECT_EQ(test.controller->state().position, test.controller->state().duration);
        } },
    { "StepsWithoutPictures", TestMedia::Unusual::longSilence(),
        { { Kind::play }, { Kind::wait, 2 }, { Kind::seek, 3.9 }, { Kind::stepForward, 5 } },
        [](ControllerOnUnusualMedia& test) {
            // Refused: the sound plays on as it did.
            EXPECT_EQ(test.controller->userFacingPlaybackState(), UserFacingPlaybackState::playing);
            EXPECT_FALSE(test.controller->state().isPaused);
            // A refused step is not recorded as requested, so five refusals go with no request at
            // all.
            EXPECT_EQ(test.recorded("frame.stepRefused"), 5u);
            EXPECT_EQ(test.recorded("frame.stepRequested"), 0u);
            EXPECT_GT(test.controller->state().duration, 99999);
        } },
    { "StepsOverATimestampGap", TestMedia::Unusual::timestampGap(),
        { { Kind::seek, 3.9 }, { Kind::stepForward, 5 } },
        [](ControllerOnUnusualMedia& test) {
            // 97, 98, 99, then over the gap to 100, 101, 102.
            EXPECT_EQ(test.shownFrame(), 102);
            // The seek to 3.9 lands on picture 97, as 3.9 / 0.04 = 97.5. Picture 100 stands at
            // 100000, so 102 stands at 100000 + 2 × 0.04. The tolerance is half a picture.
            EXPECT_NEAR(test.controller->state().position, 100000.08, 0.02);
        } },
    { "StepsBackOverATimestampGap", TestMedia::Unusual::timestampGap(),
        { { Kind::seek, 100000.1 }, { Kind::stepBackward, 3 } },
        [](ControllerOnUnusualMedia& test) {
            // 102, then 101, 100 and over the gap back to 99.
            EXPECT_EQ(test.shownFrame(), 99);
            // The target 100000.1 falls in picture 102, shown from 100000.08 to 100000.12. Three
            // steps back give 99, at 99 × 0.04 = 3.96.
            EXPECT_NEAR(test.controller->state().position, 3.96, 0.02);
        } },
    { "APlaylistNamedAsAClip", TestMedia::Unusual::playlist(), {}, {} },
};

INSTANTIATE_TEST_SUITE_P(Cases, ControllerOnUnusualMedia, testing::ValuesIn(cases),
    [](const testing::TestParamInfo<UnusualMediaCase>& info) { return info.param.name; });

} // namespace
} // namespace orvan
