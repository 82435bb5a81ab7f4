#pragma once

// The two sides the controller benchmark compares: the whole player (the
// playback engine controller drawing through its video view in a window)
// and libmpv alone (a bare client whose render context of the same kind
// draws straight into a Qt OpenGL window). Both count the same event: a new
// picture of the clip reaching the window, taken when the window's frame is
// swapped, and read back from the window's framebuffer: the frame number it
// shows.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvan::bench {

using SideClock = std::chrono::steady_clock;

// New pictures of the clip swapped onto the window, when the latest was and
// the frame number it shows (see FrameCode.hpp; a picture that shows no
// readable frame number, such as the engine's black picture before a file,
// is no new picture); of them, those that show another frame than the
// picture before; and every swap of the window's frame, new picture or not.
// Both sides count alike, from the frame number read back at the swap.
struct DrawnFrames {
    std::uint64_t count = 0;
    SideClock::time_point latest {};
    int code = -1;
    std::uint64_t distinct = 0;
    std::uint64_t swaps = 0;

    // A swap at `at`; `frameCode` when the picture swapped is new.
    void swapped(SideClock::time_point at, std::optional<int> frameCode)
    {
        ++swaps;
        if (!frameCode)
            return;
        ++count;
        latest = at;
        if (*frameCode != code)
            ++distinct;
        code = *frameCode;
    }
};

using EngineOptions = std::vector<std::pair<std::string, std::string>>;

class BenchSide {
public:
    virtual ~BenchSide() = default;

    // Shows the window at this size and starts the engine; false when
    // either fails.
    virtual bool show(int width, int height) = 0;
    virtual void load(const std::string& clip, bool paused) = 0;
    virtual void play() = 0;
    virtual void seek(double target, bool exact) = 0;
    virtual void step(bool forward) = 0;
    // Fast or reverse movement at a rate; false where the side cannot.
    virtual bool track(double rate) = 0;
    virtual void endTracking() = 0;
    // The playback position as the side knows it now.
    virtual std::optional<double> position() = 0;

    const DrawnFrames& drawn() const { return drawn_; }

protected:
    DrawnFrames drawn_;
};

std::unique_ptr<BenchSide> makePlayerSide();
// The engine side starts its engine with these options.
std::unique_ptr<BenchSide> makeEngineSide(EngineOptions options);
// The player's own start-up options, which the engine side takes too.
EngineOptions playerStartupOptions();

} // namespace orvan::bench
