#pragma once

namespace orvan {

// One playhead position as the views drew it. Deliberately without equality:
// two draws at the same place are still two draws.
struct PresentedPlayheadSample {
    double position = 0; // media seconds shown when it was drawn
};

} // namespace orvan
