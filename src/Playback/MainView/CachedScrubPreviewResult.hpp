#pragma once

#include "Playback/MainView/PresentationFrame.hpp"

#include <optional>
#include <utility>

namespace orvan {

// The answer of a scrub-cache preview: a frame the cache drew (published
// as a held picture, with the position the engine wrote back), coverage
// without a new picture, or nothing usable.
class CachedScrubPreviewResult final {
public:
    enum class Kind {
        frame,
        covered,
        miss,
    };

    static CachedScrubPreviewResult frame(const PresentationFrame& picture) { return { Kind::frame, picture }; }
    static CachedScrubPreviewResult covered() { return { Kind::covered, std::nullopt }; }
    static CachedScrubPreviewResult miss() { return { Kind::miss, std::nullopt }; }

    Kind kind() const { return kind_; }
    // The frame of `frame`; none otherwise.
    const std::optional<PresentationFrame>& picture() const { return picture_; }

    bool operator==(const CachedScrubPreviewResult&) const = default;

private:
    CachedScrubPreviewResult(Kind kind, std::optional<PresentationFrame> picture)
        : kind_(kind)
        , picture_(std::move(picture))
    {
    }

    Kind kind_;
    std::optional<PresentationFrame> picture_;
};

} // namespace orvan
