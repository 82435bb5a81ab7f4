// The audio preview manager on its real queues: the real audio-only engine
// (with a null audio output) and a shutdown that meets a decode in progress.
#include "DecoderTestSupport.hpp"
#include "Playback/Stepping/AudioPreview/MPVAudioContinuousPreview.hpp"
#include "Playback/Stepping/AudioPreview/MPVAudioPreviewManager.hpp"

#include "FakeMPVClientAPI.hpp"
#include "RecordingAudioOutput.hpp"
#include "TestMedia.hpp"
#include "TraceCapture.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>

namespace orvan {
namespace {

using namespace orvan::test;

// A real serial queue whose tasks queued after hold() wait until someone
// syncs on it, so a test can catch a task at its start.
class GatedTaskQueue final : public TaskQueue {
public:
    void hold()
    {
        std::lock_guard lock(mutex_);
        gate_ = std::promise<void>();
        opened_ = gate_.get_future().share();
        entered_ = std::promise<void>();
        enteredSignalled_ = false;
        held_ = true;
    }
    // Waits until a held task has started; false after the timeout.
    bool waitForHeldTask(double seconds)
    {
        std::future<void> entered;
        {
            std::lock_guard lock(mutex_);
            entered = entered_.get_future();
        }
        return entered.wait_for(std::chrono::duration<double>(seconds)) == std::future_status::ready;
    }

    void async(std::function<void()> task) override
    {
        std::lock_guard lock(mutex_);
        if (!held_) {
            queue_.async(std::move(task));
            return;
        }
        queue_.async([this, opened = opened_, task = std::move(task)] {
            {
                std::lock_guard lock(mutex_);
                if (!enteredSignalled_) {
                    enteredSignalled_ = true;
                    entered_.set_value();
                }
            }
            opened.wait();
            task();
        });
    }
    void asyncAfter(double delay, std::function<void()> task) override { queue_.asyncAfter(delay, std::move(task)); }
    void sync(const std::function<void()>& task) override
    {
        {
            std::lock_guard lock(mutex_);
            if (held_) {
                held_ = false;
                gate_.set_value();
            }
        }
        queue_.sync(task);
    }
    bool isCurrent() const override { return queue_.isCurrent(); }

private:
    std::mutex mutex_;
    bool held_ = false;
    std::promise<void> gate_;
    std::shared_future<void> opened_;
    std::promise<void> entered_;
    bool enteredSignalled_ = false;
    SerialTaskQueue queue_ { "net.vantrelske.Orvan.test-decode" };
};

// The decode that a shutdown meets finds itself no longer wanted at its next
// check, so the shutdown's wait for the decode queue ends at once and nothing
// plays.
TEST(AudioPreviewShutdown, ShutdownDuringADecodeReturnsPromptly)
{
    FakeMPVClientAPI api;
    auto queue = std::make_shared<SerialTaskQueue>("net.vantrelske.Orvan.test-preview");
    auto decodeQueue = std::make_shared<GatedTaskQueue>();
    RecordingAudioOutput* output = nullptr;
    MPVAudioPreviewManager::Environment environment;
    environment.api = &api;
    environment.queue = queue;
    environment.decodeQueue = decodeQueue;
    environment.makeAudioOutput = [&output] {
        auto made = std::make_unique<RecordingAudioOutput>();
        output = made.get();
        return made;
    };
    auto manager = MPVAudioPreviewManager::create(std::move(environment));
    manager->load(TestMedia::tonePCM(), 100, false, std::nullopt);
    queue->sync([] {});
    decodeQueue->sync([] {});

    decodeQueue->hold();
    manager->playRange(1.0, 1.04, std::nullopt);
    ASSERT_TRUE(decodeQueue->waitForHeldTask(60)) << "the decode never started";
    manager->shutdownAndWait();

    queue->sync([] {}); // the dropped result has been handled
    ASSERT_NE(output, nullptr);
    EXPECT_TRUE(output->scheduled.empty());
    EXPECT_EQ(api.destroyedHandles().size(), 1u);
}

class AudioPreviewOnEngine : public ::testing::Test {
protected:
    void TearDown() override { manager->shutdownAndWait(); }

    std::shared_ptr<MPVAudioPreviewManager> manager = [] {
        MPVAudioPreviewManager::Environment environment;
        environment.engineOptions = { { "ao", "null" } };
        return MPVAudioPreviewManager::create(std::move(environment));
    }();
};

// Rate −2: the engine plays backwards from the position, and its time falls
// from one health check to the next.
TEST_F(AudioPreviewOnEngine, ContinuousPreviewAtMinusTwoPlaysBackwards)
{
    TraceCapture trace;
    // Outlives the test: the shutdown's report arrives after it.
    auto reports = std::make_shared<std::vector<bool>>();
    manager->load(TestMedia::counter720p(), 100, false, std::nullopt);
    MPVAudioContinuousPreview(manager).start(-2, 6.0, [reports](bool holdsSound) { reports->push_back(holdsSound); });
    ASSERT_TRUE(runMainUntil([&] { return !reports->empty(); }, 60)) << "no ownership report";
    EXPECT_EQ(*reports, std::vector<bool> { true });

    std::vector<double> positions;
    ASSERT_TRUE(runMainUntil(
        [&] {
            positions.clear();
            for (const auto& record : trace.recorded({ "audioContinuous.healthSampled" }))
                if (record.position)
                    positions.push_back(*record.position);
            return positions.size() >= 2;
        },
        60))
        << "fewer than two readable health samples";
    EXPECT_LT(positions[0], 6.0);
    EXPECT_LT(positions[1], positions[0]);

    const auto started = trace.stop({ "audioContinuous.started" });
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].position, 6.0);
    EXPECT_EQ(started[0].payload.at("rate"), PlaybackTraceValue(-2.0));
}

// The engine's complaint about a file it cannot open reaches the trace with
// the file named only as "<media>".
TEST_F(AudioPreviewOnEngine, EngineLogLinesNameNoFile)
{
    QTemporaryDir folder;
    const auto missing = std::filesystem::path(folder.path().toStdString()) / "Secret holiday.mp4";
    TraceCapture trace;
    manager->load(missing, 100, false, std::nullopt);
    const auto endOfFile = [&] {
        for (const auto& record : trace.recorded({ "audioContinuous.nativeEvent" }))
            if (record.payload.at("event") == PlaybackTraceValue("end-file"))
                return true;
        return false;
    };
    ASSERT_TRUE(runMainUntil(endOfFile, 60)) << "the engine never gave up on the file";

    int naming = 0;
    for (const auto& record : trace.stop({ "audioContinuous.nativeLog" })) {
        const auto text = record.payload.at("text").asString().value_or("");
        EXPECT_EQ(text.find("Secret holiday"), std::string::npos) << text;
        EXPECT_EQ(text.find(folder.path().toStdString()), std::string::npos) << text;
        naming += text.find("<media>") != std::string::npos;
    }
    EXPECT_GT(naming, 0) << "no engine line mentioned the file";
}

} // namespace
} // namespace orvan
