#include "Platform/ProcessMemory.hpp"

#include "Platform/Log.hpp"

#include <malloc.h>

namespace orvan::ProcessMemory {

void returnLargeBlocksOnFree()
{
    // A threshold set by hand also ends the allocator's own raising of it,
    // and with it the raising of the size a heap keeps free at its top
    // before handing memory back: that one is set as the allocator would
    // (twice the mapping threshold), so the blocks a little under the
    // threshold that the engine frees and takes again each frame (packets)
    // do not fault in afresh every time.
    if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(ownMappingThreshold)) != 1)
        Log::debug("the allocator kept its own threshold for mapped blocks.");
    if (mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * ownMappingThreshold)) != 1)
        Log::debug("the allocator kept its own threshold for trimming its heaps.");
}

} // namespace orvan::ProcessMemory
