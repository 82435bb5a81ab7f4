#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvan {

// Where a candidate frame position lies relative to a single-frame step's
// origin. The raw values are written to traces and counted by the offline
// summary.
enum class PlaybackTraceDiscreteCandidateKind { expectedDirection,
    samePosition,
    wrongDirection,
    unavailable };

std::string_view rawValue(PlaybackTraceDiscreteCandidateKind kind);
std::optional<PlaybackTraceDiscreteCandidateKind> playbackTraceDiscreteCandidateKind(std::string_view rawValue);

struct PlaybackTraceDiscreteCandidateClassification {
    PlaybackTraceDiscreteCandidateKind kind;
    // Candidate minus origin, seconds; absent when either position was.
    std::optional<double> delta;

    bool operator==(const PlaybackTraceDiscreteCandidateClassification&) const = default;
};

namespace PlaybackTraceDiscreteCandidateClassifier {

// Positions closer than this are the same frame.
inline constexpr double timestampEpsilon = 1e-9;

// `direction` is "forward" or "backward"; any other text, or none, allows no
// judgement beyond "the same position".
PlaybackTraceDiscreteCandidateClassification classify(
    std::optional<std::string_view> direction, std::optional<double> origin, std::optional<double> candidate);

} // namespace PlaybackTraceDiscreteCandidateClassifier

} // namespace orvan
