#pragma once

#include "Diagnostics/Trace/Recorder/Records/PlaybackTracePayload.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceRecord.hpp"
#include "Diagnostics/Trace/Semantic/Ownership/PlaybackTraceOwnershipContext.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvan {

// What the derived-record layer knows about one trace session. It lives
// exactly as long as the session and is guarded by the recorder's lock.
struct PlaybackTraceSemanticState {
    // The requested position that the playhead shows while an operation
    // pursues it.
    struct PlayheadPresentation {
        std::uint64_t identity = 0; // the operation's id
        double position = 0;
    };

    // A pause being measured, from the pause's start to its first settled
    // presentation.
    struct PauseDisplay {
        std::string mediaSessionID;
        std::uint64_t generation = 0;
        std::optional<PlaybackTraceRecord> beforePause;
        std::optional<PlaybackTraceRecord> beforeSettlement;
        std::optional<PlaybackTraceRecord> settled;
    };

    // What follows a completed frame step, for a bounded time.
    struct PostCompletionWindow {
        std::uint64_t operationID = 0;
        std::uint64_t acceptedSerial = 0;
        double beganAt = 0; // monotonic time of the completion record
        std::set<std::uint64_t> publicationSerials {};
        std::set<std::uint64_t> drawnPublicationSerials {};
        std::int64_t publicationCount = 0;
    };

    // A resume whose running state sample has not been seen yet.
    struct PendingResume {
        std::uint64_t operationID = 0;
        std::string sourceMode;
        std::optional<double> logicalPosition;
        std::optional<double> enginePosition;
        bool correctiveSeek = false;
        std::optional<double> seekTarget;
    };

    PlaybackTracePresentationOwner presentationOwner = PlaybackTracePresentationOwner::mpvLatest;
    std::string frameNavigationMode = "none";
    std::optional<bool> expectedPlaying;
    std::optional<std::uint64_t> heldSerial;
    std::uint64_t latestSerial = 0;
    std::optional<std::uint64_t> drawnSerial;
    std::optional<double> sampledEnginePosition;
    std::optional<double> stablePosition;
    std::optional<PlayheadPresentation> playheadPresentation;
    std::optional<PlaybackTraceRecord> lastDisplayedPlayhead;
    std::optional<PauseDisplay> pauseDisplay;
    std::optional<PostCompletionWindow> postCompletion;
    std::optional<PendingResume> pendingResume;
    std::int64_t samePositionFirstCandidates = 0;
    std::int64_t wrongDirectionFirstCandidates = 0;
    std::set<std::uint64_t> discreteOperationsWithFirstCandidate;
    std::int64_t postCompletionPublications = 0;
    std::int64_t postCompletionDraws = 0;
    std::vector<PlaybackTracePayload> entrySummaries;
    std::vector<PlaybackTracePayload> exitSummaries;

    PlaybackTracePlayheadOwner playheadOwner() const
    {
        return playheadPresentation ? PlaybackTracePlayheadOwner::requestedPositionPresentation
                                    : PlaybackTracePlayheadOwner::playbackPosition;
    }
};

} // namespace orvan
