#pragma once

#include "Playback/Engine/Decoder/MPVDecoderTicket.hpp"
#include "Playback/Model/Positioning/KeyboardNavigationDirection.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace orvan {

struct MPVPlaybackObservation;

// Proof that after one command, issued under one decoder revision, the engine
// came to rest at a position, paused or not. Trusted only while its ticket is
// current.
struct MPVDecoderFrameEvidence {
    struct Seek {
        double target = 0;
        bool accurate = false; // exact rather than keyframe
        bool operator==(const Seek&) const = default;
    };
    struct NativeFrameStep {
        double origin = 0; // the position before the step
        KeyboardNavigationDirection direction = KeyboardNavigationDirection::forward;
        bool operator==(const NativeFrameStep&) const = default;
    };
    struct MediaLoad {
        std::string configuration; // the decoder configuration read after the load
        std::optional<double> speed {};
        bool operator==(const MediaLoad&) const = default;
    };
    using Command = std::variant<Seek, NativeFrameStep, MediaLoad>;

    MPVDecoderTicket ticket;
    // Seeks: the private-client request id. Steps: the step request's
    // generation. Settled loads: 0.
    std::uint64_t commandID = 0;
    Command command;
    bool paused = false;
    // Absent only for a seek whose position read failed.
    std::optional<double> settledEnginePosition {};
    // Seeks: how long a picture lasts there, 0 when the engine does not know
    // (no pictures, or no frame rate).
    double frameInterval = 0;
    // Seeks: the time of the picture shown where the engine's clock has run
    // past the file's last picture (it follows the sound there); otherwise
    // the settled position is that time.
    std::optional<double> lastPictureTime {};

    // Floating-point fields compare with ordinary equality (a NaN never equals).
    bool operator==(const MPVDecoderFrameEvidence&) const = default;

    // A seek's target; otherwise the settled position (NaN if it is missing,
    // which evidence built here never is).
    double target() const;
    bool accurate() const;
    bool isNativeFrameStep() const { return std::holds_alternative<NativeFrameStep>(command); }
    // Only paused evidence under a current ticket may bind a captured frame.
    bool permitsCapture() const { return paused && ticket.isCurrent(); }
    // The time of the picture shown: the last picture's past the pictures'
    // end, otherwise the settled position.
    std::optional<double> shownPictureTime() const { return lastPictureTime ? lastPictureTime : settledEnginePosition; }

    // A reading taken after a paused load settled: paused, not seeking, at a
    // finite position, with a decoder configuration read in a revision that
    // is still current and with no retained predecessor.
    static std::optional<MPVDecoderFrameEvidence> settledLoad(const MPVPlaybackObservation& observation);
};

} // namespace orvan
