/*
 * Searches the caller's list by id and returns copies of its entries, keeping nothing between
 * calls. The caller therefore holds the remembered or current id, and the order of its list is the
 * cycling order.
 */
#include "Presentation/ProjectionDisplayPolicy.hpp"

#include <algorithm>

namespace orvan::ProjectionDisplayPolicy {

namespace {

auto withID(const std::vector<ProjectionDisplay>& displays, std::uint32_t id)
{
    return std::find_if(displays.begin(), displays.end(), [id](const auto& display) { return display.id == id; });
}

} // namespace

std::optional<ProjectionDisplay> preferredDisplay(const std::vector<ProjectionDisplay>& displays,
    std::optional<std::uint32_t> rememberedID)
{
    if (displays.empty()) {
        return std::nullopt;
    }
    if (rememberedID) {
        if (const auto remembered = withID(displays, *rememberedID); remembered != displays.end()) {
            return *remembered;
        }
    }
    return displays.front();
}

std::optional<ProjectionDisplay> nextDisplay(const std::vector<ProjectionDisplay>& displays, std::uint32_t after)
{
    if (displays.empty()) {
        return std::nullopt;
    }
    const auto current = withID(displays, after);
    if (current == displays.end()) {
        return displays.front();
    }
    // With ids 5, 7 and 9, the display after 7 is 9, after 9 there is none, and after a missing 4
    // it is 5.
    const auto next = std::next(current);
    if (next == displays.end()) {
        return std::nullopt;
    }
    return *next;
}

bool shouldStopProjection(std::optional<std::uint32_t> activeDisplayID, std::optional<std::uint32_t> mainDisplayID)
{
    // Both ids must be present, since two empty optionals would compare equal and end a projection
    // without a known desktop.
    return activeDisplayID && mainDisplayID && *activeDisplayID == *mainDisplayID;
}

} // namespace orvan::ProjectionDisplayPolicy
