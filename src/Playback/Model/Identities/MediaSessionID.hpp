#pragma once

#include "Platform/Uuid.hpp"

#include <cstddef>
#include <functional>

namespace orvan {

// Identifies one media load of a playback. Everything tied to that load
// carries it, so a result that comes back after the media changed is
// recognised and dropped.
class MediaSessionID {
public:
    explicit MediaSessionID(const Uuid& rawValue)
        : rawValue_(rawValue)
    {
    }

    const Uuid& rawValue() const { return rawValue_; }

    bool operator==(const MediaSessionID&) const = default;

private:
    Uuid rawValue_;
};

} // namespace orvan

template <>
struct std::hash<orvan::MediaSessionID> {
    std::size_t operator()(const orvan::MediaSessionID& id) const noexcept
    {
        return std::hash<orvan::Uuid> {}(id.rawValue());
    }
};
