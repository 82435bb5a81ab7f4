#pragma once

namespace orvan::PositionAdmissionContracts {

// How well a frame's position is known: sampled from the renderer for that
// frame (an observation only), or proven to be the exact frame of a target.
class PositionEvidence final {
public:
    enum class Kind {
        sampled,
        exactTarget,
    };

    static PositionEvidence sampled(double position) { return { Kind::sampled, position }; }
    static PositionEvidence exactTarget(double position) { return { Kind::exactTarget, position }; }

    Kind kind() const { return kind_; }
    bool isSampled() const { return kind_ == Kind::sampled; }
    // Seconds, whichever the case.
    double position() const { return position_; }

    bool operator==(const PositionEvidence&) const = default;

private:
    PositionEvidence(Kind kind, double position)
        : kind_(kind)
        , position_(position)
    {
    }

    Kind kind_;
    double position_;
};

} // namespace orvan::PositionAdmissionContracts
