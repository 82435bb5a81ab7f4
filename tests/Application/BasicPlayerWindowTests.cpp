/*
 * Takes one window through a clip and then a junk file: the clip has to draw a frame without a
 * failure, and the junk file has to be reported by name through onFailure.
 */
#include "Application/BasicPlayerWindow.hpp"
#include "Platform/Log.hpp"
#include "Rendering/MPVRenderView.hpp"
#include "TestMedia.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace orvan {
namespace {

using test::TestMedia;

bool runUntil(const std::function<bool()>& condition, int milliseconds = 30000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition() && elapsed.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Tested once more after the loop, so a condition met during the last round of events counts
    // even when the time is up.
    return condition();
}

TEST(BasicPlayerWindow, PlaysTheFileItIsGivenAndReportsOneItCannotPlay)
{
    Log::setSinkForTesting([](std::string_view) {});
    BasicPlayerWindow window;
    std::vector<QString> failures;
    window.onFailure = [&](const QString& message) { failures.push_back(message); };
    window.show();
    window.open(TestMedia::counterSmall());
    EXPECT_TRUE(runUntil([&] { return window.videoView()->hasDrawnFrame(); })) << "no frame of the clip was drawn";
    EXPECT_TRUE(failures.empty());

    // Opened in the same window, with the clip still loaded.
    window.open(TestMedia::junk());
    ASSERT_TRUE(runUntil([&] { return !failures.empty(); }));
    EXPECT_EQ(failures.front(), QStringLiteral("“junk.mp4” could not be played."));
    Log::setSinkForTesting({});
}

} // namespace
} // namespace orvan
