#pragma once

#include <optional>
#include <string_view>

namespace orvan::tools {

// The whole text as a decimal integer from minimum to maximum, or nothing.
std::optional<int> wholeNumber(std::string_view text, int minimum, int maximum);

} // namespace orvan::tools
