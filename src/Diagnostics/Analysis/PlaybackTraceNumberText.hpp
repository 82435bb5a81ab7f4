#pragma once

#include <cstdint>
#include <string>

// Numbers in analysis messages, written so that a reader can paste them back
// into a trace query and find the same value.
namespace orvan::PlaybackTraceNumberText {

// The shortest text that reads back as the same double; a whole number keeps
// one zero after the point (12.0), so it never reads as an integer.
std::string decimal(double value);

// Unsigned decimal without separators.
std::string decimal(std::uint64_t value);

} // namespace orvan::PlaybackTraceNumberText
