#include "Diagnostics/Snapshot/DiagnosticsInternalPlaybackState.hpp"

#include "Diagnostics/Snapshot/DiagnosticsText.hpp"

namespace orvan {

std::string DiagnosticsInternalPlaybackState::description() const
{
    if (const auto* primary = std::get_if<PrimaryClock>(&value)) {
        return "engineDriven @ " + DiagnosticsText::speed(primary->rate);
    }
    if (const auto* logical = std::get_if<LogicalClock>(&value)) {
        return "appDriven @ " + DiagnosticsText::speed(logical->rate);
    }
    return "stablePaused";
}

} // namespace orvan
