/*
 * Judges a step's candidate position by the sign of its distance from the origin, and converts the
 * resulting kinds to and from their trace text. The distance is returned with the kind whenever
 * both positions exist, even if no direction allows a judgement.
 */
#include "Diagnostics/Trace/Semantic/Observers/PlaybackTraceDiscreteCandidateClassifier.hpp"

#include <cmath>

namespace orvan {

std::string_view rawValue(PlaybackTraceDiscreteCandidateKind kind)
{
    switch (kind) {
    case PlaybackTraceDiscreteCandidateKind::expectedDirection:
        return "expectedDirection";
    case PlaybackTraceDiscreteCandidateKind::samePosition:
        return "samePosition";
    case PlaybackTraceDiscreteCandidateKind::wrongDirection:
        return "wrongDirection";
    case PlaybackTraceDiscreteCandidateKind::unavailable:
        return "unavailable";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "unavailable";
}

std::optional<PlaybackTraceDiscreteCandidateKind> playbackTraceDiscreteCandidateKind(std::string_view text)
{
    // Searching through rawValue keeps one table for both directions; the match is exact,
    // including case.
    for (auto kind : { PlaybackTraceDiscreteCandidateKind::expectedDirection, PlaybackTraceDiscreteCandidateKind::samePosition,
             PlaybackTraceDiscreteCandidateKind::wrongDirection, PlaybackTraceDiscreteCandidateKind::unavailable }) {
        if (rawValue(kind) == text)
            return kind;
    }
    return std::nullopt;
}

namespace PlaybackTraceDiscreteCandidateClassifier {

PlaybackTraceDiscreteCandidateClassification classify(
    std::optional<std::string_view> direction, std::optional<double> origin, std::optional<double> candidate)
{
    using Kind = PlaybackTraceDiscreteCandidateKind;
    if (!origin || !candidate)
        return { Kind::unavailable, std::nullopt };
    // From 10.00 to 10.04 the delta is +0.04: expected for "forward", wrong for "backward".
    const double delta = *candidate - *origin;
    // Before the direction: the same position is the same whichever way the step went.
    if (std::fabs(delta) <= timestampEpsilon)
        return { Kind::samePosition, delta };
    if (direction == "forward")
        return { delta > 0 ? Kind::expectedDirection : Kind::wrongDirection, delta };
    if (direction == "backward")
        return { delta < 0 ? Kind::expectedDirection : Kind::wrongDirection, delta };
    return { Kind::unavailable, delta };
}

} // namespace PlaybackTraceDiscreteCandidateClassifier

} // namespace orvan
