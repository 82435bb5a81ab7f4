/*
 * A test fixture that puts two command workers on one real engine, through one shared execution
 * domain, and turns their asynchronous answers into plain return values. A test calls
 * attachAndLoad first. The helpers then send a request whose callback fills a local optional, and
 * run the main loop until it is filled. A wait that ends with nothing filled is recorded as a test
 * failure, and the helper returns a fallback so that the test can go on.
 */
#pragma once

// The playback command worker and a command worker on one real engine, with
// the requests, waits and reads shared by the engine tests of the worker and
// of what stands on it.
#include "DecoderTestSupport.hpp"
#include "DrawnFrameCode.hpp"
#include "Playback/Engine/Commands/MPVCommandWorker.hpp"
#include "Playback/Engine/Commands/Playback/MPVPlaybackCommandWorker.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "TestEngine.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvan {

class WorkerOnEngine : public ::testing::Test {
protected:
    explicit WorkerOnEngine(std::vector<std::pair<std::string, std::string>> options = {})
        : engine(std::move(options))
    {
    }

    // Attaches both workers to the engine and loads the clip.
    void attachAndLoad(const std::filesystem::path& clip)
    {
        // A fatal assertion leaves only this function, so the calling test goes on unless it
        // checks for the failure itself.
        ASSERT_NE(engine.handle(), nullptr);
        commands->attach(engine.handle(), engine.dialect());
        worker->attach(engine.handle(), engine.dialect());
        ASSERT_TRUE(engine.load(clip)) << clip;
    }

    void TearDown() override
    {
        // Detaching here, before the members are destroyed, means the engine handle still exists
        // while each worker finishes.
        worker->detachAndWait();
        commands->detachAndWait();
    }

    // Waits for a slot that the test's own callback fills; `otherwise` is returned when nothing
    // arrives.
    template <class Value>
    Value await(std::optional<Value>& slot, Value otherwise)
    {
        EXPECT_TRUE(test::runMainUntil([&] { return slot.has_value(); }));
        return slot.value_or(std::move(otherwise));
    }

    MPVSeekResult provenSeek(double target, bool accurate = true)
    {
        std::optional<MPVSeekResult> result;
        // Seeks and steps draw on one counter, so no two requests of a test carry the same
        // generation.
        worker->seekWithEvidence(++generation, target, accurate, true, [&](MPVSeekResult value) { result = value; });
        EXPECT_TRUE(test::runMainUntil([&] { return result.has_value(); }));
        return result.value_or(MPVSeekResult::failed());
    }

    std::optional<MPVNativeStepReceipt> nativeStep(KeyboardNavigationDirection direction, double origin)
    {
        // The outer optional says that the callback came, the inner one what it brought: an empty
        // receipt still ends the wait.
        std::optional<std::optional<MPVNativeStepReceipt>> receipt;
        worker->step(++generation, origin, direction, 1, [&](auto value) { receipt = value; });
        EXPECT_TRUE(test::runMainUntil([&] { return receipt.has_value(); }));
        return receipt.value_or(std::nullopt);
    }

    // Read behind everything queued for the decoder, so after a step has
    // stopped.
    std::optional<double> position()
    {
        std::optional<std::optional<MPVPlaybackPropertyValue>> value;
        commands->readProperty(MPVPlaybackProperty::real("time-pos"), nullptr, [&](auto read) { value = read; });
        EXPECT_TRUE(test::runMainUntil([&] { return value.has_value(); }));
        if (!value || !*value)
            return std::nullopt;
        // Throws if the value holds another type; the property was asked for as a real number.
        return std::get<double>(**value);
    }

    std::optional<int> shownFrame()
    {
        std::optional<std::optional<QImage>> image;
        commands->copyVideoFrame([&](auto copied) { image = copied; });
        EXPECT_TRUE(test::runMainUntil([&] { return image.has_value(); }));
        if (!image || !*image)
            return std::nullopt;
        return test::drawnFrameCode(**image);
    }

    std::optional<std::string> property(const std::string& name)
    {
        // Asks the engine directly, without queueing behind either worker's commands.
        return engine.api().getPropertyString(engine.handle(), engine.dialect().propertyName(name));
    }

    // Declared first because the members below are built from its API; it is also destroyed last.
    test::TestEngine engine;
    std::shared_ptr<MPVDecoderExecutionDomain> domain = MPVDecoderExecutionDomain::create(engine.api());
    std::shared_ptr<MPVCommandWorker> commands = MPVCommandWorker::create(domain, { .api = &engine.api() });
    std::shared_ptr<MPVPlaybackCommandWorker> worker
        = MPVPlaybackCommandWorker::create(domain, { .api = &engine.api() });
    std::uint64_t generation = 0;
};

} // namespace orvan
