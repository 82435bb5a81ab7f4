#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvan {

// A display the video can be projected on.
struct ProjectionDisplay {
    std::uint32_t id = 0;
    std::string name;

    bool operator==(const ProjectionDisplay&) const = default;
};

// Choosing, cycling and giving up a projection display, from plain lists.
namespace ProjectionDisplayPolicy {

// The remembered display when it is still there, else the first; none from an
// empty list.
std::optional<ProjectionDisplay> preferredDisplay(const std::vector<ProjectionDisplay>& displays,
    std::optional<std::uint32_t> rememberedID);

// The display after the given one, so cycling walks the list once and then
// ends; the first when the given one is not in the list.
std::optional<ProjectionDisplay> nextDisplay(const std::vector<ProjectionDisplay>& displays, std::uint32_t after);

// Whether the projection shows on the desktop the player window is on, given
// the shared-desktop ids of both displays.
bool shouldStopProjection(std::optional<std::uint32_t> activeDisplayID, std::optional<std::uint32_t> mainDisplayID);

} // namespace ProjectionDisplayPolicy

} // namespace orvan
