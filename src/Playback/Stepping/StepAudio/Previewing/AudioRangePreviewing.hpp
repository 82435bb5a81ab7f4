#pragma once

#include <cstdint>
#include <optional>

namespace orvan {

// Plays the audio a frame step crossed. Held non-owning.
class AudioRangePreviewing {
public:
    virtual ~AudioRangePreviewing() = default;

    // Between two media times in seconds, backwards when `through` lies
    // before `from`. The operation id only labels trace records.
    virtual void play(double from, double through, std::optional<std::uint64_t> operationID) = 0;
    virtual void stop() = 0;
};

} // namespace orvan
