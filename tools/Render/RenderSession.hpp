#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace orvan::tools {

struct RenderOptions {
    std::filesystem::path clip;
    std::filesystem::path outputDirectory;
    int frames = 25;
    // "step": seek exactly to each frame in turn and draw it, with the
    // engine's position recorded for the drawn publication; "play": play
    // and keep whatever is drawn.
    std::string mode = "step";
    double start = 0;
    int width = 640;
    int height = 360;
    // Seconds the whole run may take.
    double timeout = 120;

    // None, with the reason in `error`, when the arguments do not parse.
    static std::optional<RenderOptions> parse(int argc, char** argv, std::string& error);
    static const char* usage();
};

// Exit codes of the tool.
enum class RenderExit : int {
    success = 0,
    usage = 1,
    engine = 2,
    load = 3,
    incomplete = 4,
};

RenderExit runRenderSession(const RenderOptions& options);

} // namespace orvan::tools
