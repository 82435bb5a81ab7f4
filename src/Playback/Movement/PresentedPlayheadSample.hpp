#pragma once

#include "Playback/Model/PlaybackPlayheadSource.hpp"

namespace orvan {

// One playhead position as the views drew it, with the clock it followed.
// Deliberately without equality: two draws at the same place are still two
// draws.
struct PresentedPlayheadSample {
    PlaybackPlayheadSource source;
    double position = 0; // media seconds shown when it was drawn
};

} // namespace orvan
