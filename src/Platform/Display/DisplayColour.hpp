#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvan {

// What the session says about a screen's colour: the ICC profile it
// publishes, and the extended-range headroom. On X11 the profile is the
// root window's "_ICC_PROFILE" property ("_ICC_PROFILE_<n>" for the n-th
// screen, after the X colour-management convention), and there is no
// extended range: both headroom values are 1.
struct DisplayColourReading {
    std::optional<std::vector<std::uint8_t>> iccProfile {};
    double maximumPotentialExtendedRange = 1.0;
    double maximumExtendedRange = 1.0;
    bool operator==(const DisplayColourReading&) const = default;
};

namespace DisplayColour {

// The reading for the screen at this index of the session's screen list.
// Without an X11 connection (another platform plugin, no application
// object) there is no profile. Main thread.
DisplayColourReading read(int screenIndex);

// The root-window property that carries the profile of that screen.
std::string profilePropertyName(int screenIndex);

} // namespace DisplayColour
} // namespace orvan
