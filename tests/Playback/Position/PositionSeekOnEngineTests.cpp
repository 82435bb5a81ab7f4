// A paused exact seek end to end: the real engine on the generated clip, the
// real command worker, frame pipeline and main video view (llvmpipe under
// Xvfb), with the frame number read back from the drawn picture.
#include "DecoderTestSupport.hpp"
#include "Diagnostics/Analysis/Checks/PlaybackTraceInvariantChecker.hpp"
#include "Diagnostics/Analysis/TraceCheck/PlaybackTraceFileReader.hpp"
#include "Playback/Engine/Commands/Playback/MPVPlaybackCommandWorker.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Playback/Position/Scrubbing/ScrubbingOperations.hpp"
#include "Rendering/Pipeline/Backend/MPVOpenGLRenderContext.hpp"
#include "Rendering/Views/MPVRenderView.hpp"
#include "Rendering/Views/MPVRenderViewMainPresentation.hpp"

#include "DrawnFrameCode.hpp"
#include "FakePlaybackControlling.hpp"
#include "FakePlaybackOperationSource.hpp"
#include "FakePositionOperationHost.hpp"
#include "LiveViewRenderContext.hpp"
#include "TestEngine.hpp"
#include "TestMedia.hpp"

#include <QImage>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mpv/render.h>
#include <optional>
#include <string>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;

using test::frameInterval;

// Joins the operations to a real engine, worker and view while the host stays a fake whose calls
// can be read. The view's callbacks bring published, rejected and drawn frames back to the
// operations; engine positions arrive when a test calls sampleEngine.
class PositionSeekOnEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.handle());
        // The view needs its frame pipeline before the engine can be attached to it. A fatal
        // failure here keeps the test body from running.
        ASSERT_TRUE(view.framePipeline()) << "no OpenGL";
        ASSERT_TRUE(renderContext.attach(engine.handle(), view, domain));
        worker->attach(engine.handle(), engine.dialect());

        // The callbacks are in place before the clip loads, so reports about its first frames
        // already have somewhere to go.
        view.onPositionFramePublished = [this](std::uint64_t serial, const PositionPublicationProvenance& provenance,
                                            const MPVDecoderFrameEvidence& evidence) {
            operations.framePublished(serial, provenance, evidence);
        };
        view.onCaptureRejected = [this](const CausalFrameCapture& capture) { operations.captureRejected(capture); };
        view.onMainFrameDrawn = [this](std::uint64_t serial) { operations.frameDrawn(serial); };

        // Paused before loading, so that the clip stands at the start position instead of playing
        // away from it.
        ASSERT_EQ(engine.api().setPropertyString(engine.handle(), "pause", "yes"), 0);
        // The option is written out with six decimals, as in start=6.000000 for the default
        // position.
        const std::string start = "start=" + std::to_string(startPosition());
        ASSERT_TRUE(engine.load(TestMedia::counter720p(), start.c_str()));
        // The fake host does not learn about the media from the engine, so its state is filled in
        // by hand. The duration of 10 is the upper limit for targets.
        host->core->editState().url = TestMedia::counter720p();
        host->core->editState().mediaKind = MediaKind::video;
        host->core->editState().duration = 10;
        host->core->editState().position = startPosition();
    }

    // Far from the 2.5 sought below, so the picture shown at the start cannot pass for the result.
    // Being called from SetUp and not from a constructor, it can be overridden.
    virtual double startPosition() const { return 6; }

    bool hostCalled(const std::string& line) const
    {
        // Compares whole lines, so looking for "settled 6" is not satisfied by
        // "committedScrubSettled 6".
        return std::find(host->calls.begin(), host->calls.end(), line) != host->calls.end();
    }

    // Runs the invariant checks over a recorded trace and adds one failure for each issue, so a
    // broken run shows them together. The tests stop the trace before they pass its file.
    void expectCleanTrace(const std::filesystem::path& file)
    {
        const auto records = PlaybackTraceFileReader::read(file);
        ASSERT_TRUE(std::holds_alternative<std::vector<PlaybackTraceRecord>>(records));
        const auto report = PlaybackTraceInvariantChecker::check(std::get<std::vector<PlaybackTraceRecord>>(records));
        for (const auto& issue : report.issues) {
            ADD_FAILURE() << issue.invariant << " at " << issue.sequence << ": " << issue.message;
        }
    }

    void TearDown() override
    {
        // The worker is detached and waited for before the render context goes, while the engine
        // that both were attached to still exists.
        worker->detachAndWait();
        renderContext.detach();
    }

    // One polled engine sample, as the playback's refresh gives it.
    void sampleEngine()
    {
        // A failed read becomes no position at all, so the placeholder does not reach the
        // operations as a number. A negative result is how mpv reports an error.
        double position = std::nan("");
        bool paused = false;
        const bool read = engine.api().getPropertyDouble(engine.handle(), "time-pos", &position) >= 0;
        engine.api().getPropertyFlag(engine.handle(), "pause", &paused);
        operations.observeEnginePosition(read ? std::optional(position) : std::nullopt, paused);
    }

    // With vo set to libmpv the frames go to the render API, from which the view draws them, and
    // not to a window that mpv opens itself.
    TestEngine engine { { { "vo", "libmpv" }, { "video-timing-offset", "0" } } };
    std::shared_ptr<MPVDecoderExecutionDomain> domain = MPVDecoderExecutionDomain::create(engine.api());
    std::shared_ptr<MPVPlaybackCommandWorker> worker
        = MPVPlaybackCommandWorker::create(domain, { .api = &engine.api() });
    MPVRenderView view;
    LiveViewRenderContext renderContext;
    std::shared_ptr<FakePositionOperationHost> host = std::make_shared<FakePositionOperationHost>();
    std::shared_ptr<MPVRenderViewMainPresentation> presentation
        = std::make_shared<MPVRenderViewMainPresentation>(view);
    std::uint64_t nextRequestID = 1;
    // Comes after the parts it is built from. No scheduler is passed, unlike in the tests with
    // fakes, so the default one applies.
    PositionOperations operations { host, host->core, host->stablePause, host->mediaLoad, presentation, worker, [this] { return std::optional(nextRequestID++); } };
};

TEST_F(PositionSeekOnEngine, APausedExactSeekSettlesOnTheDrawnFrameNearestItsTarget)
{
    // Recording begins before the seek, as the request itself is one of the events whose order is
    // checked.
    TraceCapture trace;
    operations.seek(2.5, true);
    const bool settled = runMainUntil(
        [&] {
            // A paused seek needs engine samples to settle, and nothing else in the fixture
            // supplies them, so the wait takes one whenever its condition is evaluated.
            sampleEngine();
            return !operations.hasActiveSeek();
        },
        60);
    ASSERT_TRUE(settled) << "still waiting";
    ASSERT_FALSE(host->calls.empty());
    EXPECT_EQ(host->calls.back(), "settled 2.5");

    const int shown = drawnFrameCode(view.grabFramebuffer());
    RecordProperty("shownFrame", shown);
    // The clip has 25 frames a second, so 2.5 falls at 62.5, midway between frame 62 at 2.48 and
    // frame 63 at 2.52. Both are 0.02 away and both are accepted; the 1e-9 keeps rounding from
    // excluding them.
    EXPECT_LE(std::fabs(shown * frameInterval - 2.5), frameInterval / 2 + 1e-9) << "frame " << shown;
    double enginePosition = std::nan("");
    engine.api().getPropertyDouble(engine.handle(), "time-pos", &enginePosition);
    // Settles which of the two it was: the picture has to show the same frame that the engine says
    // it stands on.
    EXPECT_EQ(shown, std::lround(enginePosition * TestMedia::frameRate));

    const auto recorded = names(trace.stop());
    const auto at = [&](const char* name) { return std::find(recorded.begin(), recorded.end(), name); };
    for (const char* name : { "seek.requested", "frame.seekEvidenceEstablished", "render.presentationReleased" }) {
        // Checked before the comparisons, because a missing name yields the end iterator, which
        // would count as later than the others.
        ASSERT_NE(at(name), recorded.end()) << name;
    }
    // The first occurrence of each name is compared: request, then evidence, then the release of
    // the picture.
    EXPECT_LT(at("seek.requested"), at("frame.seekEvidenceEstablished"));
    EXPECT_LT(at("frame.seekEvidenceEstablished"), at("render.presentationReleased"));

    expectCleanTrace(trace.file());
}

// Starts at 0, so that the first target of a drag already moves the picture and the last one, 6,
// is not where the clip stood.
class ScrubOnEngine : public PositionSeekOnEngine {
protected:
    double startPosition() const override { return 0; }
};

// Scrubs through the position operations directly. The drag first comes to rest with its session
// still open, and is then finished as a separate step.
TEST_F(ScrubOnEngine, AScrubThroughWholeSecondsEndsDrawnOnTheExactFrameOfTheLast)
{
    TraceCapture trace;
    operations.beginInteractiveSession(InteractivePositionExecution::pausedPreview);
    for (int second = 1; second <= 6; ++second) {
        operations.replaceInteractiveTarget(second, false, std::nullopt);
        runMainUntil(
            [&] {
                sampleEngine();
                // The condition stays false, so the loop runs for its full 0.05 before the next
                // target. A target may thus be replaced while its seek is still in progress.
                return false;
            },
            0.05);
    }
    const bool settled = runMainUntil(
        [&] {
            sampleEngine();
            return hostCalled("settled 6");
        },
        60);
    ASSERT_TRUE(settled) << "still scrubbing";
    // Settling on the last target does not end the session: it must still be there, with its
    // publication at rest.
    const auto session = operations.interactiveSession();
    ASSERT_TRUE(session);
    const auto* resting = std::get_if<ScrubPublicationProgress::Settled>(&session->publication.value);
    ASSERT_TRUE(resting);
    EXPECT_EQ(resting->position, 6);
    // Ties the reported position to the screen, since the settled serial has to be that of the
    // publication the view last drew.
    EXPECT_EQ(resting->serial, view.framePresentationTraceSnapshot().drawnPublicationSerial);

    const int shown = test::drawnFrameCode(view.grabFramebuffer());
    RecordProperty("shownFrame", shown);
    // 6 falls exactly on frame 150, so one frame is right here and no tolerance is needed, unlike
    // for 2.5.
    EXPECT_EQ(shown, std::lround(6 * TestMedia::frameRate));

    // Committing the resting position brings its own report, committedScrubSettled, and the
    // picture must not change on the way.
    operations.finishInteractiveAsPaused(6);
    const bool finished = runMainUntil(
        [&] {
            sampleEngine();
            // Waits for the whole operation to end, the interactive session included, and not
            // merely for a seek.
            return !operations.hasActiveOperation();
        },
        60);
    ASSERT_TRUE(finished) << "still finishing";
    EXPECT_TRUE(hostCalled("committedScrubSettled 6"));
    EXPECT_EQ(test::drawnFrameCode(view.grabFramebuffer()), shown);
    const auto recorded = names(trace.stop());
    const auto at = [&](const char* name) { return std::find(recorded.begin(), recorded.end(), name); };
    ASSERT_NE(at("presentation.holdStarted"), recorded.end());
    ASSERT_NE(at("render.presentationReleased"), recorded.end());
    EXPECT_LT(at("presentation.holdStarted"), at("render.presentationReleased"));
    EXPECT_GE(std::count(recorded.begin(), recorded.end(), "frame.seekEvidenceEstablished"), 2)
        << "a keyframe seek and its exact refinement at the least";
    expectCleanTrace(trace.file());
}

// 4.6 s is frame 115 of the clip, a position no target of the drag named.
constexpr double releasePosition = 4.6;
// At 25 frames a second 4.6 gives 115 with no halfway case, so the tests can demand this one
// frame.
constexpr int releaseFrame = 115;

// The scrub members of a playback led to the position operations and the
// engine, as the engine controller leads them; everything else records.
class ScrubbingPlayback final : public FakePlaybackControlling {
public:
    // Keeps references and owns nothing. The objects live in the base fixture, which outlasts the
    // playback that the derived fixture holds.
    ScrubbingPlayback(PositionOperations& operations, TestEngine& engine, MainViewPresentation& presentation)
        : operations_(operations)
        , engine_(engine)
        , presentation_(presentation)
    {
    }

    void beginScrubPositionSession() override
    {
        // The base class is called first in these overrides, so the call is recorded before the
        // operations or the engine react to it.
        FakePlaybackControlling::beginScrubPositionSession();
        operations_.beginInteractiveSession(InteractivePositionExecution::pausedPreview);
    }
    void pauseEngineForScrubbing() override
    {
        FakePlaybackControlling::pauseEngineForScrubbing();
        // Set directly on the engine and not through the command worker, so the pause is in place
        // when this returns.
        engine_.api().setPropertyString(engine_.handle(), "pause", "yes");
    }
    void replaceScrubPositionTarget(double target, bool evenIfDisplayed,
        std::optional<OrderedFramePresentation::Direction> presentationDirection,
        ApproximateSeekPolicy seekPolicy) override
    {
        FakePlaybackControlling::replaceScrubPositionTarget(target, evenIfDisplayed, presentationDirection, seekPolicy);
        // Passes the seek policy on as well, which the direct scrub test above leaves at its
        // default.
        operations_.replaceInteractiveTarget(target, evenIfDisplayed, presentationDirection, seekPolicy);
    }
    void finishContinuousScrubPosition(double position, CommittedScrubPurpose purpose) override
    {
        FakePlaybackControlling::finishContinuousScrubPosition(position, purpose);
        operations_.finishContinuousInteractive(position, purpose);
    }
    // Playback starts where the scrub prepared its frame, and the picture
    // follows the engine again.
    void resumePlayingFromPreparedPosition(double position) override
    {
        FakePlaybackControlling::resumePlayingFromPreparedPosition(position);
        // Keeps the first resume and ignores later ones. The position is read while the engine is
        // still paused, so it is the prepared position and not one that playback has already
        // moved.
        if (!resumedAt) {
            double enginePosition = std::nan("");
            engine_.api().getPropertyDouble(engine_.handle(), "time-pos", &enginePosition);
            resumedAt = enginePosition;
        }
        // The held picture is released before the engine is allowed to run, so that the view can
        // follow the frames that come next.
        presentation_.releaseFramePresentation(std::nullopt, true);
        engine_.api().setPropertyString(engine_.handle(), "pause", "no");
    }

    // The engine's position when playback first resumed.
    std::optional<double> resumedAt;

private:
    PositionOperations& operations_;
    TestEngine& engine_;
    MainViewPresentation& presentation_;
};

// Scrubs from the input side, through the scrubbing operations.
class ScrubEndingOnEngine : public ScrubOnEngine {
protected:
    // Runs after the base setup, because the state copied to the playback has to contain the media
    // entered there.
    void SetUp() override
    {
        ScrubOnEngine::SetUp();
        playback->values.state = host->core->editState();
        // The host's reports reach the playback and the input side as the
        // engine controller passes them on.
        host->during = [this](const std::string& line) {
            // Returns the number after a prefix that stands at the very start of the line, so
            // "resumePlaying 4.6" gives 4.6 and other lines give nothing.
            const auto value = [&line](const char* prefix) -> std::optional<double> {
                if (line.rfind(prefix, 0) != 0) {
                    return std::nullopt;
                }
                return std::stod(line.substr(std::string(prefix).size()));
            };
            if (const auto position = value("resumePlaying ")) {
                playback->resumePlayingFromPreparedPosition(*position);
            } else if (const auto settled = value("committedScrubSettled ")) {
                // Closes the circle: the operations report the settled commit to the host, and
                // this hands it to the input side that began the scrub.
                ScrubbingOperations::committedScrubbingSettled(source, { CommittedScrubPurpose::position(), *settled });
            }
        };
    }

    // The wish to play is held in two places, one read by the position operations and one by the
    // scrubbing operations, and both must agree before the drag starts.
    void wantsPlayback()
    {
        host->core->selectUserFacingState(UserFacingPlaybackState::playing);
        playback->values.userFacingPlaybackState = UserFacingPlaybackState::playing;
    }

    // A drag through whole seconds up to 4, released at the release position.
    void dragAndRelease()
    {
        // Goes through the calls an input control would make: start, four updates, end. The
        // release at 4.6 differs from the last target of 4, so one more position has to be
        // prepared after the drag.
        ASSERT_TRUE(ScrubbingOperations::startScrubbing(source, ScrubbingPresentation::directControl));
        for (int second = 1; second <= 4; ++second) {
            ScrubbingOperations::updateScrubbing(source, second, false, std::nullopt,
                ApproximateSeekPolicy::exactWithIntermediaryFrames());
            runMainUntil(
                [&] {
                    sampleEngine();
                    return false;
                },
                0.05);
        }
        ScrubbingOperations::endScrubbing(source, releasePosition, ScrubbingPresentation::directControl,
            CommittedScrubPurpose::position(), false);
        // The input side is finished at once, while the position operation may still be working
        // towards the release frame.
        EXPECT_FALSE(playback->isScrubbing());
    }

    int shownFrame() { return test::drawnFrameCode(view.grabFramebuffer()); }

    // One change is expected for each of the four updates of dragAndRelease. The release counts as
    // the end and not as a fifth change.
    static void expectTimelineScrub(const std::vector<std::string>& recorded)
    {
        const auto count = [&](const char* name) { return std::count(recorded.begin(), recorded.end(), name); };
        EXPECT_EQ(count("timeline.scrubBegan"), 1);
        EXPECT_EQ(count("timeline.scrubChanged"), 4);
        EXPECT_EQ(count("timeline.scrubEnded"), 1);
    }

    // Built from the base fixture's operations, engine and presentation, which exist by then. The
    // source comes after it because it takes the playback and its log.
    std::shared_ptr<ScrubbingPlayback> playback
        = std::make_shared<ScrubbingPlayback>(operations, engine, *presentation);
    FakePlaybackOperationSource source { playback, playback->log() };
};

TEST_F(ScrubEndingOnEngine, ReleasedWhilePausedItStaysDrawnOnTheExactFrameOfTheReleasePosition)
{
    TraceCapture trace;
    dragAndRelease();
    const bool finished = runMainUntil(
        [&] {
            sampleEngine();
            return !operations.hasActiveOperation();
        },
        60);
    ASSERT_TRUE(finished) << "still finishing";
    EXPECT_TRUE(hostCalled("committedScrubSettled 4.6"));
    EXPECT_EQ(shownFrame(), releaseFrame);
    double enginePosition = std::nan("");
    engine.api().getPropertyDouble(engine.handle(), "time-pos", &enginePosition);
    // The engine has to stand on the release frame too, so a right picture over a wrongly placed
    // engine would fail.
    EXPECT_EQ(std::lround(enginePosition * TestMedia::frameRate), releaseFrame);

    // Keeps sampling for 0.5 after the operation has ended, to show that nothing moves the picture
    // once it is done.
    runMainUntil(
        [&] {
            sampleEngine();
            return false;
        },
        0.5);
    EXPECT_EQ(shownFrame(), releaseFrame) << "the pause holds its frame";
    expectTimelineScrub(names(trace.stop()));
    expectCleanTrace(trace.file());
}

TEST_F(ScrubEndingOnEngine, ReleasedWhilePlayingItPlaysOnFromTheExactFrameOfTheReleasePosition)
{
    // Set before the drag, so that the release finds playback wanted and leads to a resume instead
    // of a lasting pause.
    wantsPlayback();
    TraceCapture trace;
    dragAndRelease();
    const bool resumed = runMainUntil(
        [&] {
            sampleEngine();
            // Set by the playback when the host reports resumePlaying, which makes this the moment
            // the release frame was ready.
            return playback->resumedAt.has_value();
        },
        60);
    ASSERT_TRUE(resumed) << "still preparing";
    EXPECT_TRUE(hostCalled("resumePlaying 4.6"));
    const double resumedAt = *playback->resumedAt;
    // Rounded to a frame number, because the engine's time need not be exactly 4.6 as a double.
    EXPECT_EQ(std::lround(resumedAt * TestMedia::frameRate), releaseFrame) << resumedAt;
    EXPECT_TRUE(hostCalled("committedScrubSettled 4.6"));
    EXPECT_FALSE(operations.hasActiveOperation());

    std::vector<int> shown;
    const bool playedOn = runMainUntil(
        [&] {
            sampleEngine();
            // Records the visible frame whenever the condition is evaluated, so the same number
            // may appear several times in a row.
            shown.push_back(shownFrame());
            // Ten frames past the release, frame 125, is 0.4 s of playback and shows that the
            // picture really runs on.
            return shown.back() >= releaseFrame + 10;
        },
        60);
    ASSERT_TRUE(playedOn) << "stuck at frame " << shown.back();
    RecordProperty("firstFrameAfterRelease", shown.front());
    // An earlier frame here would mean that the picture jumped back, for example to the drag's
    // last target of 4, which is frame 100.
    EXPECT_GE(*std::min_element(shown.begin(), shown.end()), releaseFrame) << "nothing before the release position";
    // Repeated frames pass this check and a step backwards does not.
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << "the picture only moves on";
    expectTimelineScrub(names(trace.stop()));
    expectCleanTrace(trace.file());
}

} // namespace
} // namespace orvan
