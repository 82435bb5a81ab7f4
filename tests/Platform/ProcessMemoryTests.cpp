#include "Platform/ProcessMemory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace orvan {
namespace {

// Touched, so that the allocator cannot leave it out.
void* filled(std::size_t size)
{
    void* block = std::malloc(size);
    std::memset(block, 1, size);
    return block;
}

TEST(ProcessMemory, BlocksAboveTheThresholdStayMappedOnTheirOwnAfterALargerOneWasFreed)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for the system's";
#endif
    ProcessMemory::returnLargeBlocksOnFree();
    // Freeing a large mapped block would otherwise raise the threshold to
    // its size, and the next blocks below it would come from the heap.
    std::free(filled(16u << 20));
    const auto before = mallinfo2().hblkhd;
    void* block = filled(4 * ProcessMemory::ownMappingThreshold);
    EXPECT_GE(mallinfo2().hblkhd - before, 4 * ProcessMemory::ownMappingThreshold);
    std::free(block);
    EXPECT_EQ(mallinfo2().hblkhd, before) << "the block went back to the system";
}

} // namespace
} // namespace orvan
