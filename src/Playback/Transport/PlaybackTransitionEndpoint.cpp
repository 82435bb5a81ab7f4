/*
 * Converts a transport mode into a transition endpoint and renders endpoints as short text. from()
 * yields only clock and paused endpoints, while the text also covers provisional ones and falls
 * back to currentTransport for the rest.
 */
#include "Playback/Transport/PlaybackTransitionEndpoint.hpp"

#include <array>
#include <charconv>

namespace orvan {

namespace {

// std::to_chars without a precision gives the shortest text that reads back
// as the same double, independent of the process locale.
std::string rateText(double rate)
{
    std::array<char, 64> buffer {};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), rate);
    std::string text(buffer.data(), error == std::errc() ? end : buffer.data());
    // A whole rate comes out without a point, so 2 becomes 2.0, while 0.5 already holds another
    // character and stays as it is.
    if (text.find_first_not_of("-0123456789") == std::string::npos) {
        text += ".0";
    }
    return text;
}

} // namespace

PlaybackTransitionEndpoint PlaybackTransitionEndpoint::from(const PlaybackTransportMode& mode)
{
    switch (mode.family()) {
    case PlaybackTransportFamily::primaryClock:
        // The rate is dereferenced without a check here and below, so a mode of either clock
        // family must carry one.
        return primaryClock(*mode.rate());
    case PlaybackTransportFamily::logicalClock:
        return logicalClock(*mode.rate());
    case PlaybackTransportFamily::paused:
        break;
    }
    return pausedAnchor();
}

std::string PlaybackTransitionEndpoint::description() const
{
    if (const auto* primary = as<PrimaryClock>()) {
        return "primaryClock@" + rateText(primary->rate);
    }
    if (const auto* logical = as<LogicalClock>()) {
        return "logicalClock@" + rateText(logical->rate);
    }
    if (as<PausedAnchor>()) {
        return "pausedAnchor";
    }
    if (as<Provisional>()) {
        return "provisional";
    }
    return "currentTransport";
}

} // namespace orvan
