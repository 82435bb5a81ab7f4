// The whole player against libmpv alone (see BenchSide.hpp), each side in
// processes of its own, alternating, so that processor time and memory are
// the side's own. Every figure is the median over all runs; a sample that
// never arrived is counted as missed and left out.
//
//   orvan_controller_bench [--runs N] [--log FILE] [ROW …]
//
// Rows: playback, latency, reverse, fast, startup (TrackingBench.hpp). The
// children's and engines' logs go to FILE, by default to a new temporary
// folder, whose path is printed. Run
// under an X server (xvfb-run -a); the clips are made by the build
// (`orvan_bench_media`, `orvan_test_media`). With ORVAN_BENCH_TRACE set to a
// folder, each player process of the playback and latency rows records a
// trace there, with a mark where each latency operation begins and lands,
// and the latency rows add the player's renders and draws per operation.
#include "BenchRun.hpp"
#include "ProcessUsage.hpp"
#include "TrackingBench.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Platform/ProcessMemory.hpp"
#include "Shared/DecimalText.hpp"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace orvan;
using namespace orvan::bench;

// Both clips show their frame number as a code along the bottom edge
// (FrameCode.hpp), at 25 frames a second.
struct Clip {
    std::string name;
    std::string path;
    double duration;
    int keyframeInterval;
};

constexpr double frameRate = 25;

const std::vector<Clip>& clips()
{
    static const std::vector<Clip> all {
        { "1080p, keyframe every 250", ORVAN_BENCH_LONG_GOP_CLIP, 20, 250 },
        { "720p, keyframe every 50", ORVAN_BENCH_CLIP, 10, 50 },
    };
    return all;
}

// Child side ------------------------------------------------------------

// Which rule a landing follows: for an exact seek, the player shows the
// frame whose interval holds the target, while libmpv shows the first frame
// that starts at or after it; the two agree when the target is a frame's
// start. A step lands next to the frame shown before it.
using LandingRule = std::function<const char*(int frame, int before)>;

LandingRule exactLandingRule(double target)
{
    return [target](int frame, int) {
        const double frames = target * frameRate;
        const double nearest = std::round(frames);
        if (std::fabs(frames - nearest) < 1e-6)
            return frame == static_cast<int>(nearest) ? "on-frame-start" : "other";
        if (frame == static_cast<int>(std::floor(frames)))
            return "holds-target";
        if (frame == static_cast<int>(std::ceil(frames)))
            return "at-or-after";
        return "other";
    };
}

const char* describeRule(const std::string& rule)
{
    if (rule == "holds-target")
        return "the frame whose interval holds the target";
    if (rule == "at-or-after")
        return "the first frame at or after the target";
    if (rule == "on-frame-start")
        return "the frame starting at the target (both rules)";
    if (rule == "neighbour")
        return "the neighbour of the frame shown before";
    if (rule == "keyframe")
        return "a keyframe";
    return "no rule";
}

// Seconds from the action to the first new picture on screen that shows a
// frame the operation may land on (given the frame shown before it); NaN
// when none came in time. The frame it landed on is printed with the rule
// it follows, and every picture shown on the way is logged.
double untilFrameDrawn(BenchSide& side, const std::string& operation, const std::function<void()>& action,
    const std::function<bool(int frame, int before)>& landsOn, const LandingRule& rule)
{
    const int before = side.drawn().code;
    auto seen = side.drawn().count;
    std::string passed;
    auto& trace = PlaybackTrace::shared();
    trace.record(PlaybackTraceCategory::input, "bench.operationBegan",
        [&] { return PlaybackTraceEvent { .payload = { { "operation", operation }, { "fromFrame", before } } }; });
    const auto start = SideClock::now();
    action();
    const bool landed = runEventsUntil(
        [&] {
            if (side.drawn().count == seen)
                return false;
            seen = side.drawn().count;
            if (landsOn(side.drawn().code, before))
                return true;
            passed += " " + std::to_string(side.drawn().code);
            return false;
        },
        frameTimeout);
    const double seconds = std::chrono::duration<double>(side.drawn().latest - start).count();
    std::fprintf(stderr, "%s from frame %d: %s frame %d after %.1f ms, on the way:%s\n", operation.c_str(), before,
        landed ? "landed on" : "never landed; last", side.drawn().code, seconds * 1000,
        passed.empty() ? " none" : passed.c_str());
    trace.record(PlaybackTraceCategory::input, "bench.operationLanded", [&] {
        return PlaybackTraceEvent { .payload = { { "operation", operation }, { "frame", side.drawn().code },
                                        { "landed", landed }, { "milliseconds", seconds * 1000 } } };
    });
    if (!landed)
        return NAN;
    std::printf("frame %s %d\n", operation.c_str(), side.drawn().code);
    std::printf("landing %s %s\n", operation.c_str(), rule(side.drawn().code, before));
    return seconds;
}

// The player's work for each latency operation, read from its recorded
// trace from the operation's start until it landed: the engine's renders,
// publications that took the last render instead of rendering again, draws,
// and draws of a picture no newer than the one shown when it began.
class OperationWork final {
public:
    void observe(const PlaybackTraceRecord& record)
    {
        const auto text = [&record](const char* key) -> std::string {
            const auto found = record.payload.find(key);
            return found != record.payload.end() && found->second.isString()
                ? std::get<std::string>(found->second.storage())
                : std::string();
        };
        Seen seen { record.name, record.publicationSerial.value_or(0), false, {} };
        if (record.name == "render.texturePublished") {
            const auto rendered = record.payload.find("rendered");
            seen.rendered = rendered != record.payload.end() && rendered->second.isBoolean()
                && std::get<bool>(rendered->second.storage());
        } else if (record.name == "bench.operationBegan") {
            seen.operation = text("operation");
        } else if (record.name != "render.draw" && record.name != "bench.operationLanded") {
            return;
        }
        std::lock_guard guard(lock_);
        seen_.push_back(std::move(seen));
    }

    // Once the trace has stopped: every record has been observed by then.
    void print() const
    {
        std::lock_guard guard(lock_);
        std::string operation;
        std::uint64_t shownBefore = 0;
        std::uint64_t shown = 0;
        int renders = 0, republished = 0, draws = 0, oldDraws = 0;
        for (const auto& seen : seen_) {
            if (seen.name == "bench.operationBegan") {
                operation = seen.operation;
                shownBefore = shown;
                renders = republished = draws = oldDraws = 0;
            } else if (seen.name == "render.draw") {
                shown = seen.serial;
                draws += 1;
                oldDraws += !operation.empty() && seen.serial <= shownBefore ? 1 : 0;
            } else if (seen.name == "render.texturePublished") {
                (seen.rendered ? renders : republished) += 1;
            } else if (seen.name == "bench.operationLanded" && !operation.empty()) {
                printSample("renders:" + operation, renders);
                printSample("republished:" + operation, republished);
                printSample("draws:" + operation, draws);
                printSample("oldFrameDraws:" + operation, oldDraws);
                operation.clear();
            }
        }
    }

private:
    struct Seen {
        std::string name;
        std::uint64_t serial = 0;
        bool rendered = false;
        std::string operation;
    };
    mutable std::mutex lock_;
    std::vector<Seen> seen_;
};

// Operations start from a quiet playback.
void settle()
{
    runEventsFor(0.5);
}

int runLatency(BenchSide& side, const Clip& clip, int rounds)
{
    const auto exactly = [](double target) {
        // The frame at the target: the engine may round its time either way.
        return [target](int frame, int) { return std::fabs(frame - target * frameRate) <= 1; };
    };
    const auto keyframe = [&clip](int frame, int before) {
        return frame % clip.keyframeInterval == 0 && frame != before;
    };
    const auto neighbour = [](int offset) { return [offset](int frame, int before) { return frame == before + offset; }; };
    const LandingRule keyframeRule = [&clip](int frame, int) { return frame % clip.keyframeInterval == 0 ? "keyframe" : "other"; };
    const auto neighbourRule = [](int offset) {
        return LandingRule([offset](int frame, int before) { return frame == before + offset ? "neighbour" : "other"; });
    };
    // The load too starts from a side left quiet since it started.
    settle();
    printSample("load", untilFrameDrawn(
                            side, "load", [&] { side.load(clip.path, true); }, exactly(0), exactLandingRule(0)));
    settle();
    for (int round = 0; round < rounds; ++round) {
        const double first = clip.duration * (0.15 + 0.1 * round) + 0.36;
        // The keyframe seek goes to the other half of the clip, so that it
        // lands on another keyframe than the one before the picture shown.
        const double other = first + clip.duration / 2;
        printSample("exactSeek",
            untilFrameDrawn(
                side, "exactSeek", [&] { side.seek(first, true); }, exactly(first), exactLandingRule(first)));
        settle();
        printSample("keyframeSeek",
            untilFrameDrawn(
                side, "keyframeSeek", [&] { side.seek(other, false); }, keyframe, keyframeRule));
        settle();
        printSample("exactSeek",
            untilFrameDrawn(
                side, "exactSeek", [&] { side.seek(other + 0.52, true); }, exactly(other + 0.52),
                exactLandingRule(other + 0.52)));
        settle();
        for (const bool forward : { true, true, false, false }) {
            const std::string operation = forward ? "stepForward" : "stepBackward";
            printSample(operation,
                untilFrameDrawn(
                    side, operation, [&] { side.step(forward); }, neighbour(forward ? 1 : -1),
                    neighbourRule(forward ? 1 : -1)));
            settle();
        }
    }
    return 0;
}

// Processor time and pictures while the clip plays at 1x, after a second
// of playback has passed.
int runPlayback(BenchSide& side, const Clip& clip, double seconds)
{
    if (std::isnan(untilNextFrameDrawn(side, [&] { side.load(clip.path, false); })))
        return 1;
    runEventsFor(1);
    const auto threadsBefore = processorSecondsByThread();
    const double processorBefore = processorSeconds();
    const auto framesBefore = side.drawn().count;
    const auto swapsBefore = side.drawn().swaps;
    QElapsedTimer elapsed;
    elapsed.start();
    runEventsFor(seconds);
    const double wall = elapsed.nsecsElapsed() / 1e9;
    const double processorAfter = processorSeconds();
    printSample("cpuPerSecond", (processorAfter - processorBefore) / wall);
    printSample("cpuOutsideRasterizerPerSecond",
        processorSecondsOutsideRasterizer(processorBefore, processorAfter, threadsBefore, processorSecondsByThread())
            / wall);
    printSample("framesPerSecond", double(side.drawn().count - framesBefore) / wall);
    printSample("swapsPerSecond", double(side.drawn().swaps - swapsBefore) / wall);
    printThreadSamples(threadsBefore, wall);
    return 0;
}

int runChild(int argc, char** argv)
{
    const std::string row = argv[2];
    const std::string sideName = argv[3];
    // As the program does before any library starts.
    if (sideName == "player")
        ProcessMemory::returnLargeBlocksOnFree();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const auto& clip = clips().at(std::stoul(argv[4]));
    auto side = sideName == "player" ? makePlayerSide() : makeEngineSide(playerStartupOptions());
    if (!side->show(viewWidth, viewHeight)) {
        std::fprintf(stderr, "the %s side could not start (is there an X server?)\n", sideName.c_str());
        return 1;
    }
    const char* traceFolder = std::getenv("ORVAN_BENCH_TRACE");
    OperationWork work;
    if (traceFolder && sideName == "player") {
        PlaybackTrace::shared().setRecordObserver([&work](const PlaybackTraceRecord& record) { work.observe(record); });
        PlaybackTrace::shared().start(std::filesystem::path(traceFolder)
            / (row + "-" + argv[4] + "-" + std::to_string(getpid()) + ".jsonl"));
    }
    int status = 1;
    if (row == "latency")
        status = runLatency(*side, clip, 3);
    else if (row == "playback")
        status = runPlayback(*side, clip, 10);
    PlaybackTrace::shared().stop(false);
    PlaybackTrace::shared().setRecordObserver({});
    if (row == "latency")
        work.print();
    return status;
}

// Parent side -----------------------------------------------------------

struct Child {
    std::string row;
    std::size_t clip;
};

// Runs one child and adds what it printed; its own log goes to the file.
bool collect(const Child& child, const std::string& side, Samples& samples, const std::string& log)
{
    const std::string command = "/proc/" + std::to_string(getpid()) + "/exe --child " + child.row + " " + side + " "
        + std::to_string(child.clip) + " 2>>" + log;
    FILE* output = popen(command.c_str(), "r");
    if (!output)
        return false;
    readSamples(output, samples);
    return pclose(output) == 0;
}

// Both sides must have landed on the same frames, or each on the frames its
// own rule names: then the frames are printed with the rule of each side,
// and only a landing that follows no rule is a difference.
void printLandingDifference(const std::string& operation, const Samples& player, const Samples& engine)
{
    const auto frames = [&](const Samples& samples) {
        const auto found = samples.find("frame:" + operation);
        auto values = found == samples.end() ? std::vector<double> {} : found->second;
        std::sort(values.begin(), values.end());
        return values;
    };
    const auto ours = frames(player);
    const auto theirs = frames(engine);
    if (ours == theirs)
        return;
    const auto list = [](const std::vector<double>& values) {
        std::string text;
        for (const double value : values)
            text += " " + std::to_string(static_cast<int>(value));
        return text;
    };
    bool ruleless = false;
    const auto rules = [&](const Samples& samples) {
        const std::string prefix = "landing:" + operation + ":";
        std::string text;
        for (const auto& [name, values] : samples) {
            if (name.rfind(prefix, 0) != 0)
                continue;
            const auto rule = name.substr(prefix.size());
            ruleless = ruleless || rule == "other";
            text += (text.empty() ? "" : ", ") + std::to_string(values.size()) + " " + describeRule(rule);
        }
        return text.empty() ? std::string("no rule recorded") : text;
    };
    const auto ourRules = rules(player);
    const auto theirRules = rules(engine);
    std::printf("    %s %s: player%s (%s); libmpv%s (%s)\n", operation.c_str(),
        ruleless ? "landed on other frames" : "landed on each side's own rule", list(ours).c_str(), ourRules.c_str(),
        list(theirs).c_str(), theirRules.c_str());
}

// The player's work per operation, when its trace was recorded: medians,
// and the draws of an older picture summed over every operation.
void printOperationWork(const Samples& player)
{
    const auto values = [&player](const std::string& name) {
        const auto found = player.find(name);
        return found == player.end() ? std::vector<double> {} : found->second;
    };
    bool header = false;
    for (const std::string operation : { "load", "exactSeek", "keyframeSeek", "stepForward", "stepBackward" }) {
        const auto old = values("oldFrameDraws:" + operation);
        if (old.empty())
            continue;
        if (!header)
            std::printf("  player's work until landing, from its traces (median per operation):\n");
        header = true;
        double olderPictures = 0;
        for (const double count : old)
            olderPictures += count;
        std::printf("    %-13s renders %.0f, taken without rendering %.0f, draws %.0f; draws of an older picture %.0f "
                    "in %zu\n",
            operation.c_str(), medianOf(values("renders:" + operation)), medianOf(values("republished:" + operation)),
            medianOf(values("draws:" + operation)), olderPictures, old.size());
    }
}

int runParent(int argc, char** argv)
{
    int runs = 3;
    std::string log;
    std::vector<std::string> rows;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--runs" && index + 1 < argc)
            runs = std::max(1, std::atoi(argv[++index]));
        else if (argument == "--log" && index + 1 < argc)
            log = argv[++index];
        else
            rows.push_back(argument);
    }
    if (rows.empty())
        rows = { "playback", "latency", "reverse", "fast", "startup" };
    if (log.empty()) {
        // Never into the folder the benchmark is run from (a checkout).
        char folder[] = "/tmp/orvan-controller-bench-XXXXXX";
        if (!mkdtemp(folder)) {
            std::fprintf(stderr, "could not make a folder for the log\n");
            return 1;
        }
        log = std::string(folder) + "/bench.log";
    }
    std::printf("%d processes per side and row, alternating; engine and child logs in %s\n", runs, log.c_str());
    for (const auto& row : rows) {
        if (isTrackingRow(row)) {
            runTrackingRow(row, runs, log);
            continue;
        }
        std::vector<std::size_t> rowClips { 0 };
        if (row == "latency")
            rowClips = { 0, 1 };
        for (const auto clip : rowClips) {
            Samples player, engine;
            bool complete = true;
            for (int run = 0; run < runs; ++run) {
                complete = collect({ row, clip }, "player", player, log) && complete;
                complete = collect({ row, clip }, "engine", engine, log) && complete;
            }
            std::printf("%s on %s%s\n", row.c_str(), clips()[clip].name.c_str(),
                complete ? "" : " (a process failed; see the log)");
            if (row == "latency") {
                printComparison("first frame after load", "ms", 1000, player["load"], engine["load"]);
                printComparison("paused exact seek", "ms", 1000, player["exactSeek"], engine["exactSeek"]);
                printComparison("keyframe seek", "ms", 1000, player["keyframeSeek"], engine["keyframeSeek"]);
                printComparison("step forward", "ms", 1000, player["stepForward"], engine["stepForward"]);
                printComparison("step backward", "ms", 1000, player["stepBackward"], engine["stepBackward"]);
                for (const auto* operation : { "load", "exactSeek", "keyframeSeek", "stepForward", "stepBackward" })
                    printLandingDifference(operation, player, engine);
                printOperationWork(player);
            } else if (row == "playback") {
                printComparison("CPU seconds per second", "s/s", 1, player["cpuPerSecond"], engine["cpuPerSecond"]);
                printComparison("  without llvmpipe threads", "s/s", 1, player["cpuOutsideRasterizerPerSecond"],
                    engine["cpuOutsideRasterizerPerSecond"]);
                printComparison("frames drawn per second", "f/s", 1, player["framesPerSecond"],
                    engine["framesPerSecond"]);
                printComparison("window frames swapped per s", "f/s", 1, player["swapsPerSecond"],
                    engine["swapsPerSecond"]);
                printThreads(player, engine);
            }
            std::fflush(stdout);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 5 && std::string(argv[1]) == "--child")
        return runChild(argc, argv);
    if (argc >= 4 && std::string(argv[1]) == "--tracking-child")
        return runPlayerTrackingChild(argc, argv);
    return runParent(argc, argv);
}
