#pragma once

namespace orvan {

// The verdict on a file drag over the window.
enum class FileDragAcceptance { pending,
    accepted,
    rejected };

} // namespace orvan
