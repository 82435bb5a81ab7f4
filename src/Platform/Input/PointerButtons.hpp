#pragma once

#include <optional>

namespace orvan::PointerButtons {

// Whether a mouse button is held now, as the X server sees it; none when
// it cannot be read (no X11 connection). During a drag that another
// program runs, the toolkit's own button state stops following the
// buttons once the drag leaves our window, while the server's does not.
std::optional<bool> anyHeld();

} // namespace orvan::PointerButtons
