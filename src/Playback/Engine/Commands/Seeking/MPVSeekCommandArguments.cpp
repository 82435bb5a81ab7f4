/*
 * Builds the argument vectors for seek commands and swaps a stock command for the framework's own
 * where support allows.
 */
#include "Playback/Engine/Commands/Seeking/MPVSeekCommandArguments.hpp"

#include "Shared/DecimalText.hpp"

#include <cmath>

namespace orvan::MPVSeekCommandArguments {

// NaN fails the comparison as well and becomes 0.
double absoluteTarget(double target)
{
    // Also turns -0.0, which the engine reads as the end, into 0.
    return target > 0 ? target : 0.0;
}

std::vector<std::string> absolute(double target, bool accurate)
{
    return { DecimalText::shortest(absoluteTarget(target)), accurate ? "absolute+exact" : "absolute+keyframes" };
}

double pictureHoldingTarget(double target, double frameInterval)
{
    constexpr double margin = 0.0001;
    // With an interval of 0 or up to 5.1 ms the shift below would not move the target back, so it
    // is returned unchanged. Target 10 with interval 0.04 becomes 9.9651: less the 0.005 lead that
    // reaches back to 9.9601, just past a picture at 9.96, so the one at 10 is shown.
    if (!std::isfinite(target) || !std::isfinite(frameInterval) || frameInterval <= exactSeekLead + margin)
        return target;
    // To the microsecond, far finer than any picture's time, so the command
    // reads as the time it is.
    return absoluteTarget(std::round((target - frameInterval + exactSeekLead + margin) * 1e6) / 1e6);
}

std::vector<std::string> native(std::string_view name, const std::vector<std::string>& arguments, bool preview,
    MPVSeekCommandSupport support)
{
    const std::string revocable(revocableSeekCommand);
    if (support.revocableSeeks) {
        if (name == "frame-back-step")
            return { revocable, "0", "backstep" };
        // Seeks with other flags or another argument count fall through to the stock vector at the
        // end.
        if (name == "seek" && arguments.size() == 2) {
            if (arguments[1] == "absolute+exact")
                return { revocable, arguments[0], preview ? "preview" : "exact" };
            if (arguments[1] == "absolute+keyframes")
                return { revocable, arguments[0], "keyframes" };
        }
    } else if (preview && support.pressSeek && name == "seek" && !arguments.empty()) {
        // Only the target is passed on; the stock flags are dropped, even for keyframes.
        return { std::string(pressSeekCommand), arguments[0] };
    }
    std::vector<std::string> vector { std::string(name) };
    vector.insert(vector.end(), arguments.begin(), arguments.end());
    return vector;
}

bool acceptsRetirement(const std::vector<std::string>& vector)
{
    // Only the command name counts, so the vector to pass is the one native() returned.
    return !vector.empty() && (vector.front() == revocableSeekCommand || vector.front() == pressSeekCommand);
}

} // namespace orvan::MPVSeekCommandArguments
