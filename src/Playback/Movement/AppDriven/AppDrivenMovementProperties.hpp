#pragma once

#include <string>
#include <utility>
#include <vector>

// The engine property sets app-driven movement writes, each in order. Besides
// these it writes only "af" (cleared when an audio-only session ends) and the
// "pause" of a failed request.
namespace orvan::AppDrivenMovementProperties {

using PropertySet = std::vector<std::pair<std::string, std::string>>;

// Video moving backward: a paused engine decoding every frame exactly.
PropertySet reverseVideo();
// Video moving forward faster than the engine plays directly: fast, lossy
// decoding at the fastest local preview speed; paused when the scrub cache's
// decoder serves the frames.
PropertySet forwardVideo(int activeProcessorCount, bool decodedPreview);
// No video: the engine plays the sound at the rate, backward for negative
// rates, pitch kept.
PropertySet audioOnly(double rate);

// Decoder threads for fast forward movement: the active processors less the
// reserved ones, at least 1, at most 16.
int decodingThreads(int activeProcessorCount);
// The processors the system reports online.
int activeProcessorCount();

} // namespace orvan::AppDrivenMovementProperties
