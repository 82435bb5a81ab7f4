#pragma once

#include <optional>
#include <string>

namespace orvan {

// What the colour pipeline knows about the video's and the display's colour
// profiles, for the diagnostics display.
struct ColorProfileDiagnostics {
    std::optional<std::string> videoProfile {};
    // The localized name of the profile of the display that shows the video.
    std::optional<std::string> displayProfile {};
    bool conversionEnabled = false;
    // Absent until the engine has reported its ICC mode.
    std::optional<bool> iccModeActive {};

    // Only two known, different profiles call for a conversion.
    bool conversionNeeded() const
    {
        return videoProfile && displayProfile && *videoProfile != *displayProfile;
    }

    bool operator==(const ColorProfileDiagnostics&) const = default;
};

} // namespace orvan
