// The playback command worker against the real engine on the generated
// 1280×720 clip, whose frames carry their number along the bottom edge.
#include "ForwardingMPVClientAPI.hpp"
#include "Shared/DecimalText.hpp"
#include "TestMedia.hpp"
#include "WorkerOnEngine.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orvan {
namespace {

using test::TestEngine;
using test::TestMedia;
using Direction = KeyboardNavigationDirection;

using test::frameInterval;

class PlaybackCommandWorkerOnEngine : public WorkerOnEngine {
protected:
    void SetUp() override { attachAndLoad(TestMedia::counter720p()); }
};

TEST_F(PlaybackCommandWorkerOnEngine, ProvenSeekSettlesWithEvidenceAtTheFrameNearestItsTarget)
{
    const auto result = provenSeek(2.5);
    ASSERT_EQ(result.kind(), MPVSeekResult::Kind::settled);
    const auto evidence = result.evidence();
    ASSERT_TRUE(evidence.has_value());
    ASSERT_TRUE(evidence->settledEnginePosition.has_value());
    EXPECT_LE(std::fabs(*evidence->settledEnginePosition - 2.5), frameInterval / 2 + 1e-6);
    EXPECT_TRUE(evidence->permitsCapture());
    // The frame whose interval holds the position.
    EXPECT_EQ(shownFrame(), static_cast<int>(std::floor(*evidence->settledEnginePosition * TestMedia::frameRate + 1e-6)));
}

// The engine reads a negative absolute time as counting back from the end of
// the file; a target before the start must land on the first frame.
TEST_F(PlaybackCommandWorkerOnEngine, TargetsBeforeTheStartSettleOnTheFirstFrame)
{
    ASSERT_TRUE(provenSeek(5.0).completed());
    const auto seek = provenSeek(-0.5);
    ASSERT_TRUE(seek.completed());
    EXPECT_NEAR(seek.evidence()->settledEnginePosition.value_or(-1), 0.0, 1e-3);
    EXPECT_EQ(shownFrame(), 0);

    ASSERT_TRUE(provenSeek(5.0).completed());
    std::optional<MPVSeekResult> prepared;
    worker->prepareEngineStartup(++generation, -0.25, 1, [&](MPVSeekResult value) { prepared = value; });
    const auto startup = await(prepared, MPVSeekResult::failed());
    ASSERT_TRUE(startup.completed());
    EXPECT_NEAR(startup.evidence()->settledEnginePosition.value_or(-1), 0.0, 1e-3);
    EXPECT_EQ(shownFrame(), 0);
}

// The real engine, with a hook just before a private client submits its
// command: the moment at which another client's seek can reach that client
// after it was drained and before its own command is answered.
class EngineWithSubmissionHook final : public test::ForwardingMPVClientAPI {
public:
    explicit EngineWithSubmissionHook(mpv_handle* core)
        : core_(core)
    {
    }
    std::function<void()> beforePrivateSubmission;

    int commandAsync(mpv_handle* h, std::uint64_t id, const std::vector<std::string>& a) override
    {
        if (h != core_ && beforePrivateSubmission)
            std::exchange(beforePrivateSubmission, nullptr)();
        return real().commandAsync(h, id, a);
    }

private:
    mpv_handle* core_;
};

TEST_F(PlaybackCommandWorkerOnEngine, SeekOfAnotherClientJustBeforeAProvenSeekDoesNotSettleItEarly)
{
    // The other seek runs to its restart between the private client's drain
    // and its submission, so the client hears that seek and that restart
    // first, then its own reply, seek and restart.
    EngineWithSubmissionHook hooked(engine.handle());
    auto proving = MPVPlaybackCommandWorker::create(domain, { .api = &hooked });
    proving->attach(engine.handle(), engine.dialect());
    for (const double target : { 2.5, 6.0 }) {
        hooked.beforePrivateSubmission = [&] {
            engine.api().command(engine.handle(), { "seek", "8.8", "absolute+exact" });
            ASSERT_TRUE(engine.waitFor(MPV_EVENT_PLAYBACK_RESTART));
        };
        std::optional<MPVSeekResult> result;
        proving->seekWithEvidence(++generation, target, true, true, [&](MPVSeekResult value) { result = value; });
        const auto evidence = await(result, MPVSeekResult::failed()).evidence();
        EXPECT_FALSE(hooked.beforePrivateSubmission) << "the other seek ran";
        ASSERT_TRUE(evidence && evidence->settledEnginePosition) << target;
        EXPECT_LE(std::fabs(*evidence->settledEnginePosition - target), frameInterval / 2 + 1e-6) << target;
        EXPECT_EQ(shownFrame(), static_cast<int>(std::floor(target * TestMedia::frameRate + 1e-6))) << target;
    }
    proving->detachAndWait();
}

TEST_F(PlaybackCommandWorkerOnEngine, NativeStepsProveTheNeighbouringFrames)
{
    ASSERT_TRUE(provenSeek(2.0).completed());
    ASSERT_EQ(shownFrame(), 50);

    struct Case {
        Direction direction;
        int frame;
    };
    const Case cases[] = { { Direction::backward, 49 }, { Direction::forward, 50 }, { Direction::forward, 51 } };
    double origin = 2.0;
    for (const auto& entry : cases) {
        const auto receipt = nativeStep(entry.direction, origin);
        ASSERT_TRUE(receipt.has_value()) << entry.frame;
        const auto stopped = position();
        ASSERT_TRUE(stopped.has_value());
        const auto evidence = receipt->stoppedFrameEvidence(*stopped);
        ASSERT_TRUE(evidence.has_value()) << "stopped at " << *stopped << " from " << origin;
        EXPECT_TRUE(evidence->isNativeFrameStep());
        EXPECT_NEAR(*stopped, entry.frame * frameInterval, 1e-3);
        EXPECT_EQ(shownFrame(), entry.frame);
        origin = *stopped;
    }
    EXPECT_EQ(property("pause"), std::optional<std::string>("yes"));
}

// The engine answers a backward step it cannot take with success and then
// does nothing: with no picture at all, and while an exact seek still runs.
// Such a step ends at once without a receipt; the engine queue is not held
// for the settlement's deadline, no evidence counts as lost, and the next
// proven seek works.
TEST_F(PlaybackCommandWorkerOnEngine, BackwardStepTheEngineWouldIgnoreEndsAtOnceAndLosesNothing)
{
    bool evidenceLost = false;
    domain->setEvidenceLossHandler([&](const Uuid&) { evidenceLost = true; });
    const auto timedStep = [&] {
        const auto started = std::chrono::steady_clock::now();
        const auto receipt = nativeStep(Direction::backward, 2.0);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        // Wide for a loaded machine: a held queue takes the whole 5 s.
        EXPECT_LT(took.count(), 2.5);
        return receipt;
    };

    // An exact seek to the frame before a keyframe decodes a whole group of
    // pictures, so it still runs when the step arrives behind it.
    ASSERT_TRUE(provenSeek(2.0).completed());
    commands->command("seek", { "7.96", "absolute+exact" });
    if (timedStep()) {
        // The engine had not started the seek yet and took the step in its
        // place: a real step, from where the picture was.
        EXPECT_EQ(shownFrame(), 49);
    }
    EXPECT_FALSE(evidenceLost);
    ASSERT_TRUE(provenSeek(4.0).completed());
    EXPECT_EQ(shownFrame(), 100);

    ASSERT_TRUE(engine.load(TestMedia::tone()));
    ASSERT_TRUE(provenSeek(1.0).completed());
    EXPECT_FALSE(timedStep().has_value());
    EXPECT_FALSE(evidenceLost);
    const auto afterwards = provenSeek(2.0);
    ASSERT_TRUE(afterwards.completed());
    EXPECT_NEAR(afterwards.evidence()->settledEnginePosition.value_or(-1), 2.0, 0.05);
}

TEST_F(PlaybackCommandWorkerOnEngine, EnginePreparationRestoresForwardPlaybackAtTheAnchor)
{
    ASSERT_EQ(engine.api().setPropertyString(engine.handle(), engine.dialect().propertyName("play-direction"), "backward"), 0);
    ASSERT_TRUE(engine.waitFor(MPV_EVENT_PLAYBACK_RESTART));

    std::optional<MPVSeekResult> result;
    worker->prepareEngineStartup(++generation, 3.0, 1, [&](MPVSeekResult value) { result = value; });
    const auto prepared = await(result, MPVSeekResult::failed());
    ASSERT_TRUE(prepared.completed());
    EXPECT_NEAR(prepared.evidence()->settledEnginePosition.value_or(-1), 3.0, frameInterval / 2 + 1e-6);
    EXPECT_EQ(property("play-direction"), std::optional<std::string>("forward"));
    EXPECT_EQ(property("pause"), std::optional<std::string>("yes"));
    EXPECT_EQ(shownFrame(), 75);

    std::optional<bool> movement;
    worker->prepareAppDrivenMovement(++generation, 5.0, [&](bool done) { movement = done; });
    EXPECT_TRUE(await(movement, false));
    worker->resumePreparedPlayback(generation);
    EXPECT_TRUE(test::runMainUntil([&] { return property("pause") == std::optional<std::string>("no"); }));
}

// The sound the engine played into a file, as its largest sample.
float loudestSample(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    const auto data = bytes.find("data");
    if (bytes.size() < 36 || data == std::string::npos)
        return -1;
    std::uint16_t bits = 0;
    std::memcpy(&bits, bytes.data() + 34, sizeof bits);
    float loudest = 0;
    for (std::size_t at = data + 8; at + bits / 8 <= bytes.size(); at += bits / 8) {
        float sample = 0;
        if (bits == 32) {
            std::memcpy(&sample, bytes.data() + at, sizeof sample);
        } else {
            std::int16_t value = 0;
            std::memcpy(&value, bytes.data() + at, sizeof value);
            sample = value / 32768.0f;
        }
        loudest = std::max(loudest, std::fabs(sample));
    }
    return loudest;
}

// The real engine, noting where the engine stood each time the step's gain
// was given back.
class GainRestorationWatch final : public test::ForwardingMPVClientAPI {
public:
    struct Restoration {
        bool paused = false;
        double position = -1;
    };
    // Written on the decoder queue; read after a hop through it.
    std::vector<Restoration> restorations;

    int setPropertyString(mpv_handle* h, const std::string& name, const std::string& value) override
    {
        if (name == MPVEngineDialect::stepGainProperty && value != MPVEngineDialect::silentStepGain) {
            Restoration seen;
            real().getPropertyFlag(h, "pause", &seen.paused);
            real().getPropertyDouble(h, "time-pos", &seen.position);
            restorations.push_back(seen);
        }
        return real().setPropertyString(h, name, value);
    }
};

// The sound output writes far ahead of the picture: at a step's start it
// takes more than a second of sound at the gain of that moment. Each step
// therefore starts from a seek, which drops what was written before, so each
// renders its own sound.
TEST(PlaybackCommandWorkerSound, ForwardStepsAreSilentUntilTheyStopAndLeaveMuteAndVolumeAlone)
{
    QTemporaryDir folder;
    const auto file = [&](const char* name) { return std::filesystem::path(folder.path().toStdString()) / name; };
    const double places[] = { 0.52, 1.32, 2.12, 2.92, 3.72, 4.52 };
    const auto paused = [](TestEngine& engine) {
        bool value = false;
        return engine.api().getPropertyFlag(engine.handle(), "pause", &value) >= 0 && value;
    };
    const auto stepFromEachPlace = [&](TestEngine& engine, const std::function<void()>& step) {
        for (const double place : places) {
            ASSERT_GE(engine.api().command(engine.handle(), { "seek", DecimalText::shortest(place), "absolute+exact" }), 0);
            ASSERT_TRUE(engine.waitFor(MPV_EVENT_PLAYBACK_RESTART));
            ASSERT_TRUE(test::runMainUntil([&] {
                double position = -1;
                engine.api().getPropertyDouble(engine.handle(), "time-pos", &position);
                return std::fabs(position - place) < frameInterval / 2;
            }));
            step();
            EXPECT_TRUE(test::runMainUntil([&] { return paused(engine); }));
        }
    };
    {
        // The engine's own step, for comparison: it plays the step's sound.
        TestEngine engine({ { "ao", "pcm" }, { "ao-pcm-file", file("engine.wav").string() } });
        ASSERT_TRUE(engine.load(TestMedia::counter720p()));
        stepFromEachPlace(engine, [&] { engine.api().command(engine.handle(), { "frame-step" }); });
    }
    {
        TestEngine engine({ { "ao", "pcm" }, { "ao-pcm-file", file("worker.wav").string() } });
        GainRestorationWatch watch;
        auto domain = MPVDecoderExecutionDomain::create(engine.api());
        auto worker = MPVPlaybackCommandWorker::create(domain, { .api = &watch });
        worker->attach(engine.handle(), engine.dialect());
        ASSERT_TRUE(engine.load(TestMedia::counter720p()));
        std::uint64_t generation = 0;
        stepFromEachPlace(engine, [&] {
            std::optional<bool> received;
            worker->step(++generation, 0, Direction::forward, 1, [&](auto receipt) { received = receipt.has_value(); });
            EXPECT_TRUE(test::runMainUntil([&] { return received.has_value(); }));
            EXPECT_EQ(received, std::optional<bool>(true));
            domain->queue().sync([] {}); // the step has given its gain back
        });
        ASSERT_EQ(watch.restorations.size(), std::size(places));
        for (std::size_t at = 0; at < std::size(places); ++at) {
            EXPECT_TRUE(watch.restorations[at].paused) << "the gain came back while step " << at << " still played";
            EXPECT_NEAR(watch.restorations[at].position, places[at] + frameInterval, 1e-3) << at;
        }
        const auto read = [&](const char* name) { return engine.api().getPropertyString(engine.handle(), name); };
        EXPECT_EQ(read("mute"), std::optional<std::string>("no"));
        EXPECT_EQ(read("volume"), std::optional<std::string>("100.000000"));
        EXPECT_EQ(read("replaygain-fallback"), std::optional<std::string>("0.000000"));
        worker->detachAndWait();
    }
    EXPECT_GT(loudestSample(file("engine.wav")), 0.05f);
    EXPECT_LT(loudestSample(file("worker.wav")), 1e-4f);
}

} // namespace
} // namespace orvan
