#pragma once

#include <optional>

namespace orvan {

// How far before an exact seek's target the engine's demuxer starts reading.
//
// Where a container has no keyframe index (MPEG-TS, MPEG program streams),
// FFmpeg finds a seek's place by a search over packet timestamps that takes
// any packet for a keyframe; where its index holds decode times (AVI with
// B-frames), the keyframe it picks can follow the target in display order.
// Either way the decoder starts at the first keyframe after that place, and an
// exact seek lands on the keyframe after its target, up to a whole group of
// pictures late. Starting the demuxer earlier by more than a group of pictures
// ("hr-seek-demuxer-offset") lands it exactly. Groups of pictures differ from
// file to file, so the reach is learnt per file: widened only when a seek
// lands later than its target's frame can explain, and kept for the file, so
// later seeks and backward steps start early enough at once. Indexed
// containers never land late and never pay for it.
struct MPVDemuxerSeekReach {
    // The first reach tried: a group of pictures of one second covers most
    // broadcast recordings.
    static constexpr double initial = 1.0;
    // Beyond this the demuxer starts from the file's beginning instead.
    static constexpr double widest = 16.0;
    // Frame times the engine rounds to milliseconds in some containers.
    static constexpr double tolerance = 0.005;

    // Whether an exact seek that landed at `position` for `target` landed
    // later than the picture whose interval holds the target, which starts
    // at or before it.
    static bool landedLate(double target, double position);

    // The reach to try after a late landing with `reach`; none when the
    // demuxer already starts from the beginning of the file.
    static std::optional<double> widened(double reach, double target);
};

} // namespace orvan
