#pragma once

#include "Playback/Model/Identities/PauseOperationIdentity.hpp"
#include "Playback/Movement/PresentedPlayheadSample.hpp"

#include <optional>
#include <variant>

namespace orvan {

// Keeps a pause from rolling the playhead back: it remembers the furthest
// playhead position drawn for one pause operation and, once the engine's
// pause has settled, says whether the settled position lies behind it and
// which forward target a pause correction must seek to. Main thread only.
class ForwardPauseProtection final {
public:
    struct Observing {
        bool operator==(const Observing&) const = default;
    };
    struct Correcting {
        // The settled position that caused the first correction; kept by
        // later ones.
        double initialEnginePosition;
        // The latest target issued.
        double target;
        bool operator==(const Correcting&) const = default;
    };
    using Phase = std::variant<Observing, Correcting>;

    // The initial display counts when it was drawn from a moving clock of
    // the pause's media session, whatever its transport generation.
    ForwardPauseProtection(const PauseOperationIdentity& identity,
        const std::optional<PresentedPlayheadSample>& initialDisplay);

    // Takes a drawn sample of the run the pause immediately followed, or of
    // this very pause while it settles; every other sample is ignored.
    void observe(const PresentedPlayheadSample& sample);
    // None when the settled position is within 0.001 s of the furthest
    // drawn position, or beyond it. Otherwise the target, which also moves
    // the protection into correcting: at least the furthest drawn position,
    // and beyond the previous target by as much as the previous correction
    // fell short, so repeated corrections converge. Bounded to the media
    // when the duration is positive. A position that is not finite is no
    // settlement and yields none.
    std::optional<double> correctiveTarget(double position, double duration);

    // What the pause showed when it settled: the presentation time of the
    // picture it is to hold, when known, and the media's frame interval (0
    // when unknown).
    struct Shown {
        std::optional<double> picture {};
        double frameInterval = 0;
    };
    // The same judged by the frame shown. A pause stands on the picture it
    // holds: a settled position at the picture's time needs no correction
    // whatever the playhead drew, and one past it (the engine went on to a
    // frame that was never drawn) is corrected back to the picture. Without
    // a picture time, a playhead drawn within the frame that starts at the
    // settled position has not been rolled back either. Otherwise as above.
    std::optional<double> correctiveTarget(double position, double duration, const Shown& shown);

    const PauseOperationIdentity& identity() const { return identity_; }
    const std::optional<double>& furthestDisplayed() const { return furthestDisplayed_; }
    const Phase& phase() const { return phase_; }
    bool isCorrecting() const { return std::holds_alternative<Correcting>(phase_); }

private:
    void raiseFurthestDisplayed(double position);
    double correct(double position, double target, double duration);

    PauseOperationIdentity identity_;
    std::optional<double> furthestDisplayed_ {};
    Phase phase_ { Observing {} };
};

} // namespace orvan
