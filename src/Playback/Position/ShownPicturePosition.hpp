#pragma once

#include "Playback/Engine/Decoder/MPVDecoderFrameEvidence.hpp"

namespace orvan::ShownPicturePosition {

// Where a position operation stands once its command has shown a picture:
// its target while the picture shown is the one on screen at the target
// during playback (the picture whose interval holds it); otherwise the time
// of the picture shown, such as the keyframe before a keyframe seek's
// target or the last picture a damaged file could decode. The target when
// the evidence has no position, and for an exact seek without pictures.
double resolve(double target, const MPVDecoderFrameEvidence& evidence);

// Whether playback from `position` has no picture left to show: it lies at
// or past `duration`, or in the last picture's interval, pictures coming
// `framesPerSecond` a second from 0 (unknown: 0).
bool isInLastPicture(double position, double framesPerSecond, double duration);

} // namespace orvan::ShownPicturePosition
