/*
 * Starts playback that moves on the logical clock and finishes the handoff that asked for it.
 * Control runs in two steps: one moves the transport into preparation, begins the movement and
 * sends the engine to the anchor; the other runs when the engine answers. The handoff's token
 * links the steps, so an answer is used only while movement and transport both still hold that
 * token.
 */
#include "Playback/Movement/AppDriven/Session/AppDrivenTransportStartup.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"

namespace orvan::AppDrivenTransportStartup {

namespace {

// An empty result means the mode belongs to another family or carries no rate, so callers test
// family and speed in one check.
std::optional<double> logicalClockRate(const PlaybackTransportMode& mode)
{
    return mode.family() == PlaybackTransportFamily::logicalClock ? mode.rate() : std::nullopt;
}

bool runs(const PlaybackTransportSession& transport, const TransportOperationToken& token)
{
    const auto state = transport.state();
    return state.handoff() && state.handoff()->token() == token;
}

} // namespace

void begin(const PlaybackHandoff& handoff, bool allowsAudio, double duration,
    const std::shared_ptr<AppDrivenMovement>& movement, MPVPlaybackCommanding& commands,
    const std::shared_ptr<PlaybackTransportSession>& transport, const std::function<bool()>& hasVideo)
{
    const auto rate = logicalClockRate(handoff.destination());
    if (!rate || !movement || !transport) {
        return;
    }
    const auto& token = handoff.token();
    if (!transport->preparationBegan(token)) {
        return;
    }
    const double anchor = handoff.anchor().position;
    // The movement must take the token before the command goes out, because the reply is dropped
    // unless preparationToken() equals it. The callback holds weak pointers, so a pending
    // preparation keeps neither object alive.
    movement->begin(token, anchor, *rate, allowsAudio, hasVideo && hasVideo(), duration);
    commands.prepareAppDrivenMovement(token.generation().rawValue(), anchor,
        [handoff, weakMovement = std::weak_ptr(movement), weakTransport = std::weak_ptr(transport)](bool prepared) {
            const auto movement = weakMovement.lock();
            const auto transport = weakTransport.lock();
            if (!movement || !transport || movement->preparationToken() != handoff.token()) {
                return;
            }
            preparationCompleted(handoff, prepared, *movement, transport);
        });
}

void preparationCompleted(const PlaybackHandoff& handoff, bool prepared, AppDrivenMovement& movement,
    const std::shared_ptr<PlaybackTransportSession>& transport)
{
    const auto& token = handoff.token();
    if (!transport || movement.preparationToken() != token || !runs(*transport, token)) {
        return;
    }
    if (!prepared) {
        PlaybackTrace::shared().record(PlaybackTraceCategory::command, "transport.applicationPreparationRetry",
            PlaybackTraceEvent { .generationID = token.generation().rawValue(), .position = handoff.anchor().position });
        movement.retryPreparation(token, transport);
        return;
    }
    // The destination may have changed rate, or family, while the engine
    // was being prepared.
    const auto state = transport->state();
    const auto destination = state.handoff() ? state.handoff()->destination() : *state.stableMode();
    // The rate is read again here: a handoff that began at 0.5 and now asks for 0.25 becomes ready
    // at 0.25.
    const auto rate = logicalClockRate(destination);
    if (!rate || !transport->awaitingDestinationEvidence(token)) {
        return;
    }
    movement.becomeReady(token, *rate);
    // becomeReady's outcome is read back from the movement, and the transport completes only if
    // this token's session is ready.
    if (movement.isReady() && movement.sessionToken() == token) {
        transport->completeDestination(token);
    }
}

} // namespace orvan::AppDrivenTransportStartup
