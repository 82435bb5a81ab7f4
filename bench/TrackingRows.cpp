// What a child of the tracking rows does on its side, the same in the
// player's process and in the bare libmpv program (see TrackingBench.hpp).
#include "BenchRun.hpp"
#include "ProcessUsage.hpp"
#include "TrackingBench.hpp"

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace orvan::bench {

namespace {

// Where reverse tracking starts and how long it runs: it stays clear of the
// clip's beginning.
constexpr double reverseStart = 15;
constexpr double reverseSeconds = 10;
// The long run: a minute of reverse motion at -1 on the 4K clip.
constexpr double longReverseStart = 65;
constexpr double longReverseSeconds = 60;
constexpr double fastSeconds = 3;
constexpr double idleAfterTracking = 2;

// Resident memory of each kind at its largest while sampled: "RssAnon" is
// what the process allocated (decoded frames, buffers, the software
// renderer's textures), "RssFile" its mapped files (code, libraries).
struct ResidentPeaks {
    double anonymous = 0;
    double file = 0;

    void sample()
    {
        anonymous = std::max(anonymous, statusMebibytes("RssAnon"));
        file = std::max(file, statusMebibytes("RssFile"));
    }
};

// Tracks at the rate for the seconds from a quiet picture, then pauses, and
// prints what was drawn meanwhile and where the side stood at the end. A
// side that refuses the rate prints only that.
void trackFor(BenchSide& side, double rate, double seconds)
{
    const auto frames = side.drawn().count;
    const auto distinct = side.drawn().distinct;
    const auto swaps = side.drawn().swaps;
    const auto threadsBefore = processorSecondsByThread();
    const double processorBefore = processorSeconds();
    QElapsedTimer elapsed;
    elapsed.start();
    if (!side.track(rate)) {
        printSample("refused", 1);
        return;
    }
    ResidentPeaks peaks;
    while (elapsed.elapsed() < seconds * 1000) {
        runEventsFor(0.1);
        peaks.sample();
    }
    const double wall = elapsed.nsecsElapsed() / 1e9;
    const auto reached = side.position();
    printSample("framesPerSecond", double(side.drawn().count - frames) / wall);
    printSample("distinctFramesPerSecond", double(side.drawn().distinct - distinct) / wall);
    printSample("swapsPerSecond", double(side.drawn().swaps - swaps) / wall);
    printSample("positionReached", reached ? *reached : NAN);
    printSample("cpuPerSecond", (processorSeconds() - processorBefore) / wall);
    printThreadSamples(threadsBefore, wall);
    printSample("anonymousMiB", peaks.anonymous);
    printSample("fileMiB", peaks.file);
    side.endTracking();
}

bool loadPaused(BenchSide& side, const std::string& clip)
{
    if (std::isnan(untilNextFrameDrawn(side, [&] { side.load(clip, true); })))
        return false;
    runEventsFor(0.5);
    return true;
}

// At the (negative) rate from a picture sought exactly past the first
// keyframe interval, so that tracking crosses keyframes, for at most the
// row's seconds and never to the clip's first second; the peak of the
// whole process is its own, load included, and its peak before tracking
// says what tracking added.
int runReverse(BenchSide& side, const std::string& clip, double rate, double start = reverseStart,
    double seconds = reverseSeconds)
{
    if (!loadPaused(side, clip))
        return 1;
    if (std::isnan(untilNextFrameDrawn(side, [&] { side.seek(start, true); })))
        return 1;
    runEventsFor(0.5);
    printSample("peakBeforeMiB", peakResidentMebibytes());
    printSample("anonymousBeforeMiB", statusMebibytes("RssAnon"));
    trackFor(side, rate, std::min(seconds, (start - 1) / std::abs(rate)));
    printSample("peakMiB", peakResidentMebibytes());
    // What stays once tracking has stopped and its decoding is over.
    runEventsFor(idleAfterTracking);
    printSample("residentAfterMiB", statusMebibytes("VmRSS"));
    return 0;
}

int runFast(BenchSide& side, const std::string& clip, double rate)
{
    if (!loadPaused(side, clip))
        return 1;
    trackFor(side, rate, fastSeconds);
    return 0;
}

// The first picture of the clip, as the line the start-up row reads (see
// TrackingBench.cpp): when the window's frame that shows it was swapped, on
// the monotonic clock.
int runStartup(BenchSide& side, const std::string& clip)
{
    const auto before = side.drawn().count;
    side.load(clip, true);
    if (!runEventsUntil([&] { return side.drawn().count > before; }, frameTimeout))
        return 1;
    std::printf("first-picture %.6f %d\n", std::chrono::duration<double>(side.drawn().latest.time_since_epoch()).count(),
        side.drawn().code);
    std::fflush(stdout);
    // What the process holds once its first picture is on screen.
    printSample("peakAtFirstPictureMiB", peakResidentMebibytes());
    printSample("anonymousAtFirstPictureMiB", statusMebibytes("RssAnon"));
    printSample("fileAtFirstPictureMiB", statusMebibytes("RssFile"));
    return 0;
}

} // namespace

int runTrackingChild(const std::string& row, BenchSide& side, const std::string& clip, double rate)
{
    if (row == "reverse")
        return runReverse(side, clip, rate < 0 ? rate : -1);
    if (row == "reverse-long")
        return runReverse(side, clip, rate < 0 ? rate : -1, longReverseStart, longReverseSeconds);
    if (row == "fast")
        return runFast(side, clip, rate);
    if (row == "startup")
        return runStartup(side, clip);
    return 1;
}

} // namespace orvan::bench
