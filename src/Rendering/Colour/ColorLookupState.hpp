#pragma once

#include "Rendering/Colour/DisplayLookupInput.hpp"

namespace orvan {

// The state of a view's colour lookup texture, and what a draw that wants
// the lookup for an input must do about it.
struct ColorLookupState {
    enum class Kind {
        unavailable, // no profile with ICC data: nothing to build
        needsUpload, // a new profile with ICC data waits to be built
        ready,
        failed, // not retried for the same input
    };
    Kind kind = Kind::unavailable;
    // Meaningful for ready and failed.
    DisplayLookupInput input = DisplayLookupInput::sRGB;

    static ColorLookupState ready(DisplayLookupInput input) { return { Kind::ready, input }; }
    static ColorLookupState failed(DisplayLookupInput input) { return { Kind::failed, input }; }
    static ColorLookupState needsUpload() { return { Kind::needsUpload, DisplayLookupInput::sRGB }; }
    static ColorLookupState unavailable() { return {}; }

    struct Preparation {
        bool rebuild = false;
        // The answer when nothing is rebuilt.
        bool ready = false;
        bool operator==(const Preparation&) const = default;
    };
    Preparation preparationFor(DisplayLookupInput wanted) const
    {
        switch (kind) {
        case Kind::ready:
            return input == wanted ? Preparation { false, true } : Preparation { true, false };
        case Kind::failed:
            return input == wanted ? Preparation { false, false } : Preparation { true, false };
        case Kind::unavailable:
            return { false, false };
        case Kind::needsUpload:
            return { true, false };
        }
        return { false, false };
    }

    bool operator==(const ColorLookupState&) const = default;
};

} // namespace orvan
