#include "Platform/ProcessMemory.hpp"

#include "Platform/Log.hpp"

#include <malloc.h>

namespace orvan::ProcessMemory {

void returnLargeBlocksOnFree()
{
    // A threshold set by hand also ends the allocator's own raising of it.
    if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(ownMappingThreshold)) != 1)
        Log::debug("the allocator kept its own threshold for mapped blocks.");
}

} // namespace orvan::ProcessMemory
