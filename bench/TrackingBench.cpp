// The tracking and start-up rows of the controller benchmark, parent side,
// and the player's child for them (see TrackingBench.hpp).
//
// Each child is started with fork and exec, its samples read from its
// standard output and its standard error appended to the log. A child that
// runs past its time is ended.
#include "TrackingBench.hpp"

#include "BenchRun.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Platform/ProcessMemory.hpp"
#include "Rendering/ScrubCache/DecodedFrameScrubCacheAPI.hpp"

#include <QApplication>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace orvan::bench {

namespace {

const std::string reverseClip = ORVAN_BENCH_REVERSE_CLIP;
const std::string longReverseClip = ORVAN_BENCH_LONG_REVERSE_CLIP;
const std::string startupClip = ORVAN_BENCH_LONG_GOP_CLIP;
const std::string fastClip = ORVAN_BENCH_FAST_CLIP;
// The engine's own speed stops at 100.
const std::vector<double> fastRates { 30, 120, 300 };

std::string ownProgram()
{
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

// Runs the command and hands each line it prints to `line`; true when it
// exited with status 0 within the time.
bool runProcess(const std::vector<std::string>& command, const std::string& log, double timeout,
    const std::function<void(const std::string&)>& line)
{
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0)
        return false;
    std::vector<char*> arguments;
    for (const auto& word : command)
        arguments.push_back(const_cast<char*>(word.c_str()));
    arguments.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(output[1], STDOUT_FILENO);
        const int errors = open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (errors >= 0)
            dup2(errors, STDERR_FILENO);
        execv(arguments[0], arguments.data());
        _exit(127);
    }
    close(output[1]);
    if (child < 0) {
        close(output[0]);
        return false;
    }
    const auto deadline = SideClock::now() + std::chrono::duration<double>(timeout);
    std::string pending;
    bool timedOut = false;
    for (;;) {
        const double left = std::chrono::duration<double>(deadline - SideClock::now()).count();
        pollfd readable { output[0], POLLIN, 0 };
        if (left <= 0 || poll(&readable, 1, int(left * 1000) + 1) == 0) {
            timedOut = true;
            break;
        }
        char buffer[4096];
        const ssize_t count = read(output[0], buffer, sizeof buffer);
        if (count <= 0)
            break;
        pending.append(buffer, std::size_t(count));
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            line(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    }
    close(output[0]);
    if (timedOut)
        kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    const bool succeeded = !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (timedOut)
        std::fprintf(stderr, "%s ran past %.0f s and was ended\n", command[0].c_str(), timeout);
    else if (!succeeded)
        std::fprintf(stderr, "%s %s ended with status %d\n", command[0].c_str(), command[1].c_str(), status);
    return succeeded;
}

bool collectSamples(const std::vector<std::string>& command, const std::string& log, Samples& samples)
{
    return runProcess(command, log, 180, [&](const std::string& line) { readSampleLine(line, samples); });
}

std::vector<std::string> playerChild(const std::string& row, const std::string& clip, double rate)
{
    return { ownProgram(), "--tracking-child", row, clip, std::to_string(rate) };
}

// The bare program with the player's start-up options.
std::vector<std::string> engineChild(const std::string& row, const std::string& clip, double rate)
{
    std::vector<std::string> command { ORVAN_BENCH_LIBMPV_PROGRAM, row, clip, std::to_string(rate) };
    for (const auto& [name, value] : playerStartupOptions()) {
        command.push_back("--option");
        command.push_back(name + "=" + value);
    }
    return command;
}

// Process start to first picture -----------------------------------------
//
// Both sides are the same child (TrackingRows.cpp) in a program of their
// own: the player's is this benchmark (the whole controller with its video
// view), libmpv's the bare program. Each shows its 960x540 window, starts
// its engine, loads the clip paused and writes one line "first-picture
// SECONDS FRAME" to its standard output: when the window's frame that first
// showed a picture of the clip was swapped, on the monotonic clock
// (CLOCK_MONOTONIC, std::chrono::steady_clock), and the frame number read
// back from it. A black picture (the engine's before the file) shows no
// frame number and does not count. The figure runs from the same clock read
// just before fork, so it covers fork, exec, dynamic linking, the toolkit's
// and the engine's start, the window's first exposure, the load, the first
// frame's decode and its way to the screen, and none of the pipe's
// delivery. A program that reports no picture, or another frame than the
// clip's first, counts as missed.

// Seconds from just before the command starts to the first picture it
// reported; NaN when it reported none.
double launchToFirstPicture(const std::vector<std::string>& command, const std::string& log, Samples& samples)
{
    double shown = NAN;
    const double start = std::chrono::duration<double>(SideClock::now().time_since_epoch()).count();
    runProcess(command, log, 60, [&](const std::string& text) {
        readSampleLine(text, samples);
        std::istringstream words(text);
        std::string kind;
        double seconds = NAN;
        int frame = -1;
        if (std::isnan(shown) && words >> kind >> seconds >> frame && kind == "first-picture" && frame == 0)
            shown = seconds - start;
    });
    return shown;
}

// Printing -------------------------------------------------------------

void printPlayerOnly(const std::string& label, const std::string& unit, const std::vector<double>& player,
    const std::string& engineNote)
{
    std::printf("  %-26s player %9.3f %-5s libmpv %s   (n %zu", label.c_str(), medianOf(player), unit.c_str(),
        engineNote.c_str(), player.size());
    if (missed(player) > 0)
        std::printf(", missed %zu", missed(player));
    std::printf(")\n");
}

const char* completeness(bool complete)
{
    return complete ? "" : " (a process failed; see the log)";
}

// The player's reverse rows with its own decoded-frame cache on, and with
// it off (every frame an exact seek of the engine's).
const std::vector<double> reverseRates { -1, -4 };

bool collectPlayerSamples(const std::string& row, double rate, bool ownCache, const std::string& log, Samples& samples,
    const std::string& clip = reverseClip)
{
    setenv("ORVAN_SCRUB_CACHE", ownCache ? "1" : "0", 1);
    const bool collected = collectSamples(playerChild(row, clip, rate), log, samples);
    unsetenv("ORVAN_SCRUB_CACHE");
    return collected;
}

// A minute of reverse motion on 4K, once: the cache's limit holds however
// large the source, since it keeps pictures at the view's size.
void runLongReverseRun(const std::string& log)
{
    if (!std::filesystem::exists(longReverseClip)) {
        std::printf("reverse tracking at -1 for 60 s on 4K: no clip (cmake --build build --target orvan_bench_media)\n");
        return;
    }
    Samples player;
    const bool complete = collectPlayerSamples("reverse-long", -1, true, log, player, longReverseClip);
    std::printf("reverse tracking at -1 for 60 s from 65 s on 4K 75 s, keyframe every 250, the player with its "
                "decoded-frame cache%s\n",
        completeness(complete));
    const auto first = [&](const char* name) { return player[name].empty() ? NAN : player[name].front(); };
    std::printf("  peak resident memory %.0f MiB (%.0f MiB before tracking, %.0f MiB 2 s after it)\n",
        first("peakMiB"), first("peakBeforeMiB"), first("residentAfterMiB"));
    const double peak = first("cachePeakMiB");
    const double limit = first("cacheLimitMiB");
    std::printf("  the cache's own bytes at their most %.1f MiB of its limit %.0f MiB: %s\n", peak, limit,
        peak <= limit ? "held" : "EXCEEDED");
    std::printf("  other frames per second %.1f, position reached %.2f s\n", first("distinctFramesPerSecond"),
        first("positionReached"));
}

void runReverseRow(int runs, const std::string& log)
{
    for (const double rate : reverseRates) {
        Samples player, seeks, engine;
        bool complete = true;
        for (int run = 0; run < runs; ++run) {
            complete = collectPlayerSamples("reverse", rate, true, log, player) && complete;
            complete = collectPlayerSamples("reverse", rate, false, log, seeks) && complete;
            complete = collectSamples(engineChild("reverse", reverseClip, rate), log, engine) && complete;
        }
        std::printf("reverse tracking at %.0f from 15 s on 1080p 30 s, keyframe every 250, the player with its "
                    "decoded-frame cache (libmpv: play-dir=backward)%s\n",
            rate, completeness(complete));
        printComparison("peak resident memory", "MiB", 1, player["peakMiB"], engine["peakMiB"]);
        printComparison("  of it before tracking", "MiB", 1, player["peakBeforeMiB"], engine["peakBeforeMiB"]);
        printComparison("  anonymous before", "MiB", 1, player["anonymousBeforeMiB"],
            engine["anonymousBeforeMiB"]);
        printComparison("  largest anonymous", "MiB", 1, player["anonymousMiB"], engine["anonymousMiB"]);
        printComparison("  largest file-backed", "MiB", 1, player["fileMiB"], engine["fileMiB"]);
        printPlayerOnly("  the cache's own at most", "MiB", player["cachePeakMiB"], "none");
        printComparison("resident 2 s after tracking", "MiB", 1, player["residentAfterMiB"],
            engine["residentAfterMiB"]);
        printComparison("frames drawn per second", "f/s", 1, player["framesPerSecond"], engine["framesPerSecond"]);
        printComparison("  of other frames", "f/s", 1, player["distinctFramesPerSecond"],
            engine["distinctFramesPerSecond"]);
        printComparison("window frames swapped per s", "f/s", 1, player["swapsPerSecond"], engine["swapsPerSecond"]);
        printComparison("position reached", "s", 1, player["positionReached"], engine["positionReached"]);
        printComparison("CPU seconds per second", "s/s", 1, player["cpuPerSecond"], engine["cpuPerSecond"]);
        printThreads(player, engine);
        std::printf(" the player without its cache (an exact seek per frame)\n");
        printComparison("peak resident memory", "MiB", 1, seeks["peakMiB"], engine["peakMiB"]);
        printComparison("  of other frames", "f/s", 1, seeks["distinctFramesPerSecond"],
            engine["distinctFramesPerSecond"]);
        printComparison("position reached", "s", 1, seeks["positionReached"], engine["positionReached"]);
    }
    runLongReverseRun(log);
}

void runFastRow(int runs, const std::string& log)
{
    std::printf("fast tracking for 3 s from the start of the 1000 s clip (libmpv: speed set to the rate)\n");
    for (const double rate : fastRates) {
        Samples player, engine;
        bool complete = true;
        for (int run = 0; run < runs; ++run) {
            complete = collectSamples(playerChild("fast", fastClip, rate), log, player) && complete;
            complete = collectSamples(engineChild("fast", fastClip, rate), log, engine) && complete;
        }
        std::printf(" at +%.0f%s\n", rate, completeness(complete));
        if (!engine["refused"].empty()) {
            const std::string refused = "refused (its speed stops at 100)";
            printPlayerOnly("other frames drawn per s", "f/s", player["distinctFramesPerSecond"], refused);
            printPlayerOnly("frames drawn per second", "f/s", player["framesPerSecond"], refused);
            printPlayerOnly("window frames swapped per s", "f/s", player["swapsPerSecond"], refused);
            printPlayerOnly("position reached", "s", player["positionReached"], refused);
            printPlayerOnly("CPU seconds per second", "s/s", player["cpuPerSecond"], refused);
            continue;
        }
        printComparison("other frames drawn per s", "f/s", 1, player["distinctFramesPerSecond"],
            engine["distinctFramesPerSecond"]);
        printComparison("frames drawn per second", "f/s", 1, player["framesPerSecond"], engine["framesPerSecond"]);
        printComparison("window frames swapped per s", "f/s", 1, player["swapsPerSecond"],
            engine["swapsPerSecond"]);
        printComparison("position reached", "s", 1, player["positionReached"], engine["positionReached"]);
        printComparison("CPU seconds per second", "s/s", 1, player["cpuPerSecond"], engine["cpuPerSecond"]);
    }
}

void runStartupRow(int runs, const std::string& log)
{
    std::vector<double> player, engine;
    Samples playerMemory, engineMemory;
    for (int run = 0; run < runs; ++run) {
        player.push_back(launchToFirstPicture(playerChild("startup", startupClip, 0), log, playerMemory));
        engine.push_back(launchToFirstPicture(engineChild("startup", startupClip, 0), log, engineMemory));
    }
    std::printf("process start to the swap of the first picture on 1080p, keyframe every 250, %dx%d\n", viewWidth,
        viewHeight);
    printComparison("first picture drawn", "ms", 1000, player, engine);
    printComparison("peak resident memory then", "MiB", 1, playerMemory["peakAtFirstPictureMiB"],
        engineMemory["peakAtFirstPictureMiB"]);
    printComparison("  anonymous", "MiB", 1, playerMemory["anonymousAtFirstPictureMiB"],
        engineMemory["anonymousAtFirstPictureMiB"]);
    printComparison("  file-backed", "MiB", 1, playerMemory["fileAtFirstPictureMiB"],
        engineMemory["fileAtFirstPictureMiB"]);
}

} // namespace

int runPlayerTrackingChild(int argc, char** argv)
{
    // As the program does before any library starts.
    ProcessMemory::returnLargeBlocksOnFree();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (argc < 4)
        return 1;
    auto side = makePlayerSide();
    if (!side->show(viewWidth, viewHeight)) {
        std::fprintf(stderr, "the player could not start (is there an X server?)\n");
        return 1;
    }
    const double rate = argc > 4 ? std::strtod(argv[4], nullptr) : 0;
    // As the controller rows: ORVAN_BENCH_TRACE names a folder for a trace
    // of the player's run.
    if (const char* traceFolder = std::getenv("ORVAN_BENCH_TRACE")) {
        PlaybackTrace::shared().start(std::filesystem::path(traceFolder)
            / (std::string(argv[2]) + "-" + std::to_string(getpid()) + ".jsonl"));
    }
    const int status = runTrackingChild(argv[2], *side, argv[3], rate);
    PlaybackTrace::shared().stop(false);
    // The decoded-frame cache's own bytes at their most, against its limit.
    double cachePeak = 0;
    double cacheLimit = 0;
    for (const auto& cache : DecodedFrameScrubCacheAPI::shared().caches()) {
        cachePeak = std::max(cachePeak, static_cast<double>(cache->peakBytesHeld()) / (1 << 20));
        cacheLimit = std::max(cacheLimit, static_cast<double>(cache->byteLimit()) / (1 << 20));
    }
    if (status == 0 && cacheLimit > 0) {
        printSample("cachePeakMiB", cachePeak);
        printSample("cacheLimitMiB", cacheLimit);
    }
    return status;
}

bool isTrackingRow(const std::string& row)
{
    return row == "reverse" || row == "fast" || row == "startup";
}

void runTrackingRow(const std::string& row, int runs, const std::string& log)
{
    if (row == "reverse")
        runReverseRow(runs, log);
    else if (row == "fast")
        runFastRow(runs, log);
    else if (row == "startup")
        runStartupRow(std::max(runs, 5), log);
    std::fflush(stdout);
}

} // namespace orvan::bench
