#include "Playback/Movement/EngineDrivenPresentationClock.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace orvan {
namespace {

using PresentationClock = EngineDrivenPresentationClock;

struct EngineSample {
    double at;
    double position;
    double rate;
    double deliveredAt;
};

std::vector<EngineSample> recordedSamples(const std::string& name)
{
    std::ifstream file(std::string(ORVAN_MOVEMENT_FIXTURES) + "/" + name);
    std::vector<EngineSample> samples;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::istringstream fields(line);
        EngineSample sample {};
        fields >> sample.at >> sample.position >> sample.rate >> sample.deliveredAt;
        samples.push_back(sample);
    }
    return samples;
}

// Where the engine was between two polls.
double enginePosition(const std::vector<EngineSample>& samples, double time)
{
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (time <= samples[i].at) {
            const EngineSample& a = samples[i - 1];
            const EngineSample& b = samples[i];
            return a.position + (b.position - a.position) * (time - a.at) / (b.at - a.at);
        }
    }
    return samples.back().position;
}

// How far a projection may fall back from the one before it: rounding, no
// more. A clock that steps back at all, even a hundredth of a second, fails.
constexpr double recessionTolerance = 1e-9;

// The engine's own samples, replayed as the playback feeds them: each one
// as it is delivered, and between them a draw at every display refresh that
// re-aims the animation. What was drawn is not reported back, so the
// projection's own floor cannot hide a clock that runs back.
TEST(EngineDrivenPresentationReplay, TheDrawnPlayheadNeverRecedesAndStaysCloseToTheEngine)
{
    const auto samples = recordedSamples("engine-samples-720p25.txt");
    ASSERT_GE(samples.size(), 60u);
    constexpr double framesPerSecond = 25;
    constexpr double duration = 10;
    constexpr double refresh = 1.0 / 60;
    const double lag = PresentationClock::targetLag(duration, 1280);

    PresentationClock clock;
    clock.confirm(samples[0].position, samples[0].at, true, samples[0].rate, framesPerSecond, lag);
    double rate = samples[0].rate;
    double drawn = samples[0].position;
    double time = samples[0].at;
    double furthestDistance = 0;
    double furthestRecession = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const EngineSample& sample = samples[i];
        for (time += refresh; time < sample.deliveredAt; time += refresh) {
            clock.retarget(rate, time, lag);
            const double next = clock.snapshot()->positionAt(time, rate, duration);
            ASSERT_GE(next, drawn - recessionTolerance) << "at " << time;
            drawn = next;
            // One frame, the stall allowance at the rate and the target lag:
            // beyond that the clock re-anchors on the engine.
            const double limit = 1 / framesPerSecond + 0.12 * rate + lag;
            const double distance = std::fabs(drawn - enginePosition(samples, time));
            furthestDistance = std::max(furthestDistance, distance);
            ASSERT_LE(distance, limit) << "at " << time;
        }
        // A sample re-aims the animation; it must not pull what is shown back.
        const double before = clock.snapshot()->positionAt(sample.deliveredAt, rate, duration);
        clock.observe(sample.position, sample.rate, sample.at, true, framesPerSecond, lag, sample.deliveredAt);
        rate = sample.rate;
        const double after = clock.snapshot()->positionAt(sample.deliveredAt, rate, duration);
        furthestRecession = std::max(furthestRecession, before - after);
        ASSERT_GE(after, before - recessionTolerance) << "sample at " << sample.at;
    }
    EXPECT_EQ(clock.snapshot()->phase, PresentationClock::Phase::healthy);
    EXPECT_GT(drawn, 7.5);
    RecordProperty("furthestDistance", std::to_string(furthestDistance));
    RecordProperty("furthestRecession", std::to_string(furthestRecession));
}

} // namespace
} // namespace orvan
