#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace orvan {

// One attempt of some kind of playback work. Each kind is its own type, so a
// generation of one kind can never stand where another is expected; they are
// compared for equality only, never ordered.
template <class Kind>
class Generation {
public:
    constexpr explicit Generation(std::uint64_t rawValue)
        : rawValue_(rawValue)
    {
    }

    constexpr std::uint64_t rawValue() const { return rawValue_; }

    constexpr bool operator==(const Generation&) const = default;

private:
    std::uint64_t rawValue_;
};

// Handoffs between paused, engine-driven and app-driven transport, and engine starts.
using TransportGeneration = Generation<struct TransportGenerationKind>;
// Seeks, pause corrections and interactive scrubs.
using PositionOperationGeneration = Generation<struct PositionOperationGenerationKind>;
// Preview frame requests within one media session.
using PreviewGeneration = Generation<struct PreviewGenerationKind>;
// Audio preview requests; declared beside the others, though nothing issues
// them yet.
using AudioPreviewGeneration = Generation<struct AudioPreviewGenerationKind>;

// What a counter needs of the generations it issues.
template <class G>
concept PlaybackGeneration = std::equality_comparable<G> && std::constructible_from<G, std::uint64_t> && requires(const G& generation, std::hash<G> hash)
{
    {
        generation.rawValue()
        } -> std::same_as<std::uint64_t>;
    {
        hash(generation)
        } -> std::convertible_to<std::size_t>;
};

} // namespace orvan

template <class Kind>
struct std::hash<orvan::Generation<Kind>> {
    std::size_t operator()(const orvan::Generation<Kind>& generation) const noexcept
    {
        return std::hash<std::uint64_t> {}(generation.rawValue());
    }
};
