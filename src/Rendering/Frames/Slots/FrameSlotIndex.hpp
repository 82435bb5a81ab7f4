#pragma once

#include <cstdint>

namespace orvan {

// Index into a frame pipeline's fixed ring of frame slots (0 up to, not
// including, the ring's size).
using FrameSlotIndex = std::int64_t;

} // namespace orvan
