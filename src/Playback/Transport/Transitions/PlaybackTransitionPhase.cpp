/*
 * Maps a transition phase to three kinds of text: its trace name, the conditions it waits for and
 * the components that can bring them about. All are plain lookups on kind_, with flag_ splitting
 * two kinds into variants, so a new Kind needs an entry in each switch. Conditions and producers
 * are separate lists, not pairs, and their lengths can differ for one phase.
 */
#include "Playback/Transport/Transitions/PlaybackTransitionPhase.hpp"

namespace orvan {

namespace {

using Kind = PlaybackTransitionPhase::Kind;

// Producers that several phases share.
const char* const refresh = "playback refresh";
const char* const drawCallback = "main-surface draw callback";
const char* const positionWorker = "cancellable position command worker";
const char* const movementWorker = "cancellable movement command worker";

} // namespace

std::string_view PlaybackTransitionPhase::description() const
{
    // flag_ is not consulted, so both variants of causalPositionSettlement share one name, as do
    // both of destinationEvidence; waitingFor tells them apart.
    switch (kind_) {
    case Kind::causalPositionSettlement:
        return "awaiting-causal-settlement";
    case Kind::destinationEvidence:
        return "awaiting-destination-evidence";
    case Kind::featureCompletion:
        return "awaiting-feature-completion";
    case Kind::positionAwaitingTransport:
        return "awaiting-transport";
    case Kind::positionCommand:
        return "awaiting-command-worker";
    case Kind::failedPositionCommand:
        return "retrying-failed-position-command";
    case Kind::exactPublication:
        return "awaiting-exact-publication";
    case Kind::previewPursuit:
        return "preview-pursuit";
    case Kind::finalPreviewSettlement:
        return "settling-final-target";
    case Kind::failedFinalPreviewSettlement:
        return "retrying-failed-final-target";
    case Kind::relinquishingSource:
        return "relinquishing-source";
    case Kind::preparingDestination:
        return "preparing-destination";
    case Kind::enginePreparation:
        return "awaiting-engine-preparation";
    case Kind::pauseEvidence:
        return "joining-pause-evidence";
    case Kind::stableAnchor:
        return "awaiting-stable-anchor";
    }
    // Every enumerator returns above, so this serves only a value outside the enumeration and
    // gives an empty text.
    return {};
}

std::vector<std::string> PlaybackTransitionPhase::waitingFor() const
{
    switch (kind_) {
    case Kind::causalPositionSettlement:
        // flag_ here means that engine stability is required, which goes in front because the list
        // is in order.
        if (flag_) {
            return { "paused engine stability", "accepted publication draw" };
        }
        return { "accepted publication draw" };
    case Kind::destinationEvidence:
        // flag_ here means a paused destination, which waits for stability; a moving one waits for
        // a position and a publication.
        if (flag_) {
            return { "paused engine stability", "stable presentation" };
        }
        return { "destination position", "destination publication" };
    case Kind::featureCompletion:
        return { "feature completion" };
    case Kind::positionAwaitingTransport:
        return { "paused transport" };
    case Kind::positionCommand:
        return { "seek command reply", "playback restart" };
    // Both failure phases, the same two that requiresFailureRetry names, wait for a delay to pass
    // rather than for an event.
    case Kind::failedPositionCommand:
    case Kind::failedFinalPreviewSettlement:
        return { "retry backoff" };
    case Kind::exactPublication:
        return { "exact frame publication" };
    case Kind::previewPursuit:
        return { "input-session end" };
    case Kind::finalPreviewSettlement:
        return { "latest exact target", "paused engine stability", "accepted publication draw" };
    case Kind::relinquishingSource:
        return { "source relinquishment" };
    case Kind::preparingDestination:
        return { "destination preparation" };
    case Kind::enginePreparation:
        return { "native playback preparation" };
    case Kind::pauseEvidence:
        return { "two stable paused samples", "unchanged publication", "main-surface draw" };
    case Kind::stableAnchor:
        return { "authoritative position and matching presentation" };
    }
    return {};
}

std::vector<std::string> PlaybackTransitionPhase::producers() const
{
    switch (kind_) {
    case Kind::causalPositionSettlement:
    case Kind::pauseEvidence:
        // The two pointers become two strings: list initialisation prefers the vector's
        // initializer-list constructor to the one taking an iterator pair.
        return { refresh, drawCallback };
    case Kind::destinationEvidence:
        // For causalPositionSettlement flag_ changes only the conditions; here it changes the
        // producers too.
        if (flag_) {
            return { refresh, drawCallback };
        }
        return { "movement position observation", "render publication callback" };
    case Kind::featureCompletion:
        return { "feature completion callback" };
    case Kind::positionAwaitingTransport:
        return { "transport lifecycle" };
    case Kind::positionCommand:
    case Kind::failedPositionCommand:
        return { positionWorker };
    case Kind::exactPublication:
        return { "render publication callback" };
    case Kind::previewPursuit:
        return { "input-session end" };
    // The failed settlement waits only for its backoff, yet lists the same producers as the
    // settlement itself.
    case Kind::finalPreviewSettlement:
    case Kind::failedFinalPreviewSettlement:
        return { positionWorker, refresh, drawCallback };
    case Kind::relinquishingSource:
        return { "transport executor" };
    case Kind::preparingDestination:
    case Kind::enginePreparation:
        return { movementWorker };
    case Kind::stableAnchor:
        return { "owning operation callback" };
    }
    return {};
}

} // namespace orvan
