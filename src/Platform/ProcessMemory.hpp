#pragma once

#include <cstddef>

namespace orvan::ProcessMemory {

// Blocks at least this large are mapped on their own and unmapped when
// freed.
inline constexpr std::size_t ownMappingThreshold = std::size_t(1) << 20;

// Large blocks go back to the system as soon as they are freed. By default
// the allocator raises the size it maps on its own to that of the largest
// block freed so far: after the engine's 10 MiB probe buffer of a file's
// start, blocks up to that size come from its heaps, and once freed they
// stay resident in them (a second engine's probe buffer, pictures,
// conversions). Called once, before any other thread starts.
void returnLargeBlocksOnFree();

} // namespace orvan::ProcessMemory
