#pragma once

namespace orvan::PlaybackTraceAnalysisTolerance {

// Positions (seconds) this close, inclusive, are the same frame position:
// engine samples and the drawn playhead carry rounding of this order.
inline constexpr double position = 0.001;

} // namespace orvan::PlaybackTraceAnalysisTolerance
