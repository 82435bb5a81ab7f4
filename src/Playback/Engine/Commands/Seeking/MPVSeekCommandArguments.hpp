#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvan {

// Which of the engine framework's own seek commands the engine takes.
struct MPVSeekCommandSupport {
    // "orvan-seek": revocable exact, preview and keyframe seeks and the
    // backward step.
    bool revocableSeeks = false;
    // "orvan-press-seek": the retirable preview seek without revocable seeks.
    bool pressSeek = false;

    bool operator==(const MPVSeekCommandSupport&) const = default;
};

// Rewrites stock seek commands into the framework's own where the engine has
// them.
namespace MPVSeekCommandArguments {

inline constexpr std::string_view revocableSeekCommand = "orvan-seek";
inline constexpr std::string_view pressSeekCommand = "orvan-press-seek";

// The arguments of a stock "seek" to an absolute time. The engine reads a
// negative time as counting back from the end of the file, so every target
// before the start is the start.
double absoluteTarget(double target);
std::vector<std::string> absolute(double target, bool accurate);

// How much earlier than its target a stock exact seek still shows a
// picture: the first picture it shows starts no earlier than this before
// the target.
inline constexpr double exactSeekLead = 0.005;

// The target of a stock exact seek that shows the picture on screen at
// `target` during playback, the one whose interval holds it, when pictures
// are `frameInterval` apart (0 when unknown): the engine shows the first
// picture at or after its target, so the seek aims just after the start of
// the interval that ends at `target`. A target within a tenth of a
// millisecond of the next picture shows that picture.
double pictureHoldingTarget(double target, double frameInterval);

// The vector to send, name first. A retirable preview that the engine cannot
// retire is an ordinary exact seek.
std::vector<std::string> native(std::string_view name, const std::vector<std::string>& arguments, bool preview,
    MPVSeekCommandSupport support);

// Whether a command sent as this vector may be retired by the framework or
// confirm a scrub goal in its reply.
bool acceptsRetirement(const std::vector<std::string>& vector);

} // namespace MPVSeekCommandArguments

} // namespace orvan
