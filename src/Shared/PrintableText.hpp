#pragma once

#include <string>
#include <string_view>

namespace orvan {

// Text from a file or a script made safe to print on a terminal: control
// characters (C0, DEL and the C1 range), which could move the cursor, clear
// the screen or retitle the window, are written as escapes ("\x1B",
// "\u009B"), and so is any byte that is not part of valid UTF-8. Everything
// else passes unchanged.
std::string printableText(std::string_view text);

} // namespace orvan
