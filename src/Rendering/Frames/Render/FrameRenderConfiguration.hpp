#pragma once

#include <cstdint>

namespace orvan {

// Width and height in pixels.
struct FrameRenderSize {
    double width = 0;
    double height = 0;

    // Both sides above 0; a NaN side is not.
    bool isRenderable() const { return width > 0 && height > 0; }
    bool operator==(const FrameRenderSize&) const = default;
};

// What the render loop renders, and the generation that names the current
// state of affairs: a job taken under another generation is neither retried
// nor published.
struct FrameRenderConfiguration {
    bool enabled = false;
    FrameRenderSize targetSize {};
    std::uint64_t generation = 0;

    // Applies a new configuration; true when a forced render is needed (a
    // core change, a change of the enabled flag that enables, or a new size
    // outside a live resize while enabled).
    bool configure(bool newEnabled, FrameRenderSize newTargetSize, bool coreChanged, bool preservingRenderSize);
    // Makes every job taken so far stale.
    void invalidatePublications() { generation += 1; }

    bool operator==(const FrameRenderConfiguration&) const = default;
};

} // namespace orvan
