#pragma once

#include <string_view>

namespace orvan {

enum class FramePresentationSurface {
    main,
    projection,
};

// "main" or "projection", as traces write it.
constexpr std::string_view rawValue(FramePresentationSurface surface)
{
    return surface == FramePresentationSurface::main ? "main" : "projection";
}

} // namespace orvan
