/*
 * Derives two things from the case an owner holds: a fixed diagnostic name, and the identity of
 * its decoded previews if it can have any.
 */
#include "Playback/MainView/FramePresentationHoldOwner.hpp"

namespace orvan {

namespace {
// Merges one lambda per case into a single visitor. With no catch-all among them, a case added to
// the variant without a lambda here fails to compile.
template <class... Visitors>
struct Overloaded : Visitors... {
    using Visitors::operator()...;
};
} // namespace

// The views refer to string literals, so they stay valid after the owner is gone.
std::string_view FramePresentationHoldOwner::diagnosticsDescription() const
{
    return std::visit(Overloaded {
                          [](const SettledPause&) { return std::string_view("settledPause"); },
                          [](const EngineDrivenTransition&) { return std::string_view("engineDrivenTransition"); },
                          [](const LogicalClock&) { return std::string_view("appDriven"); },
                          [](const Scrubbing&) { return std::string_view("scrubbing"); },
                          [](const PositionOperation&) { return std::string_view("positionOperation"); },
                          [](const MediaReplacement&) { return std::string_view("mediaReplacement"); },
                          [](const FrameNavigation&) { return std::string_view("frameNavigation"); },
                          [](const NativeFrameStep&) { return std::string_view("nativeFrameStep"); },
                      },
        value_);
}

// Only the case decides: an engine-driven transition and a position operation carry the same token
// types as these two, yet give none. The identity keeps the token's media session and raw
// generation, not the case it came from.
std::optional<FramePresentationHoldOwner::DecodedPreviewIdentity> FramePresentationHoldOwner::decodedPreviewIdentity() const
{
    if (const auto* clock = get<LogicalClock>())
        return DecodedPreviewIdentity { clock->token.mediaSessionID(), clock->token.generation().rawValue() };
    if (const auto* scrub = get<Scrubbing>())
        return DecodedPreviewIdentity { scrub->token.mediaSessionID(), scrub->token.generation().rawValue() };
    return std::nullopt;
}

} // namespace orvan
