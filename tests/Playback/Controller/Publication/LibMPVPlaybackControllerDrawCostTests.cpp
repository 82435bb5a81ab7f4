// What a paused position operation costs the view: the picture it lands on
// is rendered once and drawn once, and the picture it leaves is not drawn
// again once it has begun. Read from the trace of the real engine drawing
// into a shown view (llvmpipe under Xvfb); the landed frame is read from the
// pixels.
#include "ControllerFixtures.hpp"
#include "DrawnFrameCode.hpp"
#include "TestMedia.hpp"
#include "TraceCapture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;

class ControllerDrawCost : public ControllerOnShownView {
protected:
    bool isSettledPause()
    {
        return controller->internalPlaybackState().as<StablePausedState>() != nullptr
            && !controller->hasPendingFrameSteps() && controller->stablePauseTransition().settledAnchor()
            && !controller->stablePauseTransition().pendingAnchor();
    }

    std::optional<std::uint64_t> drawnSerial() { return view.framePresentationTraceSnapshot().drawnPublicationSerial; }
};

std::string text(const PlaybackTracePayload& payload, const char* key)
{
    const auto found = payload.find(key);
    if (found == payload.end())
        return "";
    const auto* value = std::get_if<std::string>(&found->second.storage());
    return value ? *value : "";
}

// A publication that cost a render: not a capture that took the engine's
// last picture over. The engine's own redraws of the picture it leaves (as
// a seek or step begins) and of the one it lands on (as its pause settles)
// count too: behind the operation's hold they are taken without rendering.
bool isRender(const PlaybackTraceRecord& record)
{
    const auto rendered = record.payload.find("rendered");
    return rendered == record.payload.end() || rendered->second == PlaybackTraceValue(true);
}

std::string describe(const std::vector<PlaybackTraceRecord>& records)
{
    std::ostringstream lines;
    for (const auto& record : records) {
        lines << "\n  " << record.monotonicTime << " " << record.name << " #" << record.publicationSerial.value_or(0)
              << " " << text(record.payload, "provenanceKind") << " " << text(record.payload, "frameUpdate") << " "
              << text(record.payload, "surface");
        if (const auto rendered = record.payload.find("rendered"); rendered != record.payload.end())
            lines << (rendered->second == PlaybackTraceValue(true) ? " rendered" : " taken over");
    }
    return lines.str();
}

TEST_F(ControllerDrawCost, APausedExactSeekAndStepsRenderAndDrawTheLandedFrameOnce)
{
    std::vector<double> settled;
    controller->setOnPositionOperationSettled([&](double position) { settled.push_back(position); });
    ASSERT_NO_FATAL_FAILURE(openPaused(TestMedia::counter720p(), 2, 50));
    ASSERT_TRUE(runMainUntil([&] { return isSettledPause(); }, 30));
    // Whatever the load left to draw is drawn before the operations begin.
    runMainUntil([] { return false; }, 0.5);

    struct Case {
        const char* name;
        std::function<void()> begin;
        std::function<bool()> ended;
        int frame;
    };
    const std::vector<Case> cases {
        { "exact seek", [&] { settled.clear(), controller->seek(6, true); }, [&] { return !settled.empty(); }, 150 },
        { "step forward", [&] { controller->stepFrame(KeyboardNavigationDirection::forward, std::nullopt); },
            [] { return true; }, 151 },
        { "step backward", [&] { controller->stepFrame(KeyboardNavigationDirection::backward, std::nullopt); },
            [] { return true; }, 150 },
    };
    for (const auto& operation : cases) {
        SCOPED_TRACE(operation.name);
        const auto before = drawnSerial();
        ASSERT_TRUE(before);
        TraceCapture trace;
        operation.begin();
        ASSERT_TRUE(runMainUntil([&] { return drawnSerial() != before && operation.ended() && isSettledPause(); }, 30));
        // Anything the operation still had to draw comes within this time.
        runMainUntil([] { return false; }, 0.5);
        const auto records = trace.stop({ "render.texturePublished", "render.draw" });
        const auto landed = drawnSerial();

        std::vector<std::uint64_t> drawn;
        std::size_t renders = 0;
        for (const auto& record : records) {
            if (record.name == "render.texturePublished")
                renders += isRender(record) ? 1 : 0;
            else if (text(record.payload, "surface") == "main")
                drawn.push_back(record.publicationSerial.value_or(0));
        }
        EXPECT_EQ(drawn, std::vector { *landed }) << describe(records);
        EXPECT_EQ(renders, 1u) << describe(records);
        EXPECT_EQ(shownFrame(), operation.frame);
    }
}

} // namespace
} // namespace orvan
