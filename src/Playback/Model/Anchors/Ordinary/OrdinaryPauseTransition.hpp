#pragma once

namespace orvan {

enum class OrdinaryPauseDecoderSelection {
    preserveCurrent,
};

// An ordinary pause keeps the decoder configuration in use: switching it
// would throw away the pipeline that the next start could continue.
struct OrdinaryPauseTransition {
    static constexpr OrdinaryPauseDecoderSelection decoderSelection = OrdinaryPauseDecoderSelection::preserveCurrent;
};

} // namespace orvan
