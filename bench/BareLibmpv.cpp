// libmpv alone in a process of its own, for the controller benchmark's
// tracking and start-up rows: the bare engine side (EngineSide.cpp) drawing
// into a Qt OpenGL window, with no widgets and nothing of the player linked
// in, so that its memory and its start are the engine's own.
//
//   orvan_bench_libmpv ROW CLIP [RATE] [--option NAME=VALUE …]
//
// The options are the player's start-up options, which the benchmark
// passes; the row's samples go to standard output.
#include "BenchRun.hpp"
#include "TrackingBench.hpp"

#include <QGuiApplication>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    using namespace orvan::bench;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    std::vector<std::string> positional;
    EngineOptions options;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--option" && index + 1 < argc) {
            const std::string option = argv[++index];
            const auto equals = option.find('=');
            if (equals != std::string::npos)
                options.emplace_back(option.substr(0, equals), option.substr(equals + 1));
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() < 2) {
        std::fprintf(stderr, "usage: orvan_bench_libmpv ROW CLIP [RATE] [--option NAME=VALUE …]\n");
        return 1;
    }
    auto side = makeEngineSide(std::move(options));
    if (!side->show(viewWidth, viewHeight)) {
        std::fprintf(stderr, "libmpv could not start (is there an X server?)\n");
        return 1;
    }
    const double rate = positional.size() > 2 ? std::strtod(positional[2].c_str(), nullptr) : 0;
    return runTrackingChild(positional[0], *side, positional[1], rate);
}
