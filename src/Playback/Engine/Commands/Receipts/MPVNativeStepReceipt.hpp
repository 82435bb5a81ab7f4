#pragma once

#include "Playback/Engine/Decoder/MPVDecoderFrameEvidence.hpp"
#include "Playback/Engine/Decoder/MPVDecoderTicket.hpp"
#include "Playback/Model/Positioning/KeyboardNavigationDirection.hpp"

#include <cstdint>
#include <optional>

namespace orvan {

// The outcome of a native frame step. Evidence follows once the position at
// which the engine stopped is known.
struct MPVNativeStepReceipt {
    MPVDecoderTicket ticket;
    std::uint64_t commandID = 0; // the step request's generation
    double origin = 0;
    KeyboardNavigationDirection direction = KeyboardNavigationDirection::forward;
    // The time of the picture the step started from, where the engine knew
    // it better than the origin it was given (its clock, which the origin
    // came from, follows the sound past the last picture).
    std::optional<double> shownOrigin;
    // The time of the picture the step showed, where the engine's clock does
    // not give it (after an exact seek into the last picture's time it
    // follows the sound).
    std::optional<double> landedPicture;

    bool operator==(const MPVNativeStepReceipt&) const = default;

    // Evidence only for a finite stop position that lies beyond the origin in
    // the step's direction, under a ticket that is still current: a step that
    // stayed put or went the wrong way proves nothing.
    std::optional<MPVDecoderFrameEvidence> stoppedFrameEvidence(double position) const;
};

} // namespace orvan
