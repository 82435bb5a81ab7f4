/*
 * Confirms that a started engine movement has really moved. A start is opened with begin, given
 * its anchor and publication baseline by establish, and then fed engine positions and frame
 * publications, which may arrive in either order. The observation that supplies the last missing
 * piece gets the confirmation back, and that confirmation replaces the pending start. Observations
 * carrying another token change nothing.
 */
#include "Playback/Model/State/EngineDriven/EngineDrivenMovementStartup.hpp"

#include <cmath>

namespace orvan {

namespace {

// Smaller movements are rounding in the engine's position, not playback.
constexpr double movementThreshold = 1e-9;

// Inclusive on both sides, so a frame exactly at the reference counts, whereas a position must
// pass the anchor to count as movement.
bool isOnMovingSide(double position, double reference, PlaybackDirection direction)
{
    return direction == PlaybackDirection::forward ? position >= reference : position <= reference;
}

} // namespace

TransportOperationToken EngineDrivenMovementStartup::begin(const TransportOperationToken& token,
    PlaybackDirection direction, double rate,
    Establishment establishment)
{
    // A confirmation left from an earlier start would otherwise still let acceptsPublication admit
    // frames for its token.
    confirmation_.reset();
    pending_ = Pending { token, direction, rate, establishment };
    return token;
}

void EngineDrivenMovementStartup::cancel()
{
    pending_.reset();
    confirmation_.reset();
}

void EngineDrivenMovementStartup::establish(const TransportOperationToken& token, double anchor,
    std::optional<std::uint64_t> publicationBaseline)
{
    if (Pending* pending = pendingMatching(token)) {
        pending->anchor = anchor;
        pending->publicationBaseline = publicationBaseline;
    }
}

void EngineDrivenMovementStartup::updateRate(double rate, const TransportOperationToken& token)
{
    // The rate is read only when the confirmation is built, so a change after that has no effect
    // on it.
    if (Pending* pending = pendingMatching(token)) {
        pending->rate = rate;
    }
}

bool EngineDrivenMovementStartup::acceptsPublication(std::uint64_t serial, const TransportOperationToken& token,
    std::optional<double> position) const
{
    if (!position || !std::isfinite(*position)) {
        return false;
    }
    std::uint64_t baseline = 0;
    double reference = 0;
    PlaybackDirection direction = PlaybackDirection::forward;
    const Pending* pending = pendingMatching(token);
    // A pending start and a confirmation are not held together: begin clears the confirmation, and
    // complete clears the pending start.
    if (pending && pending->publicationBaseline && pending->anchor) {
        baseline = *pending->publicationBaseline;
        reference = *pending->anchor;
        direction = pending->direction;
    } else if (confirmation_ && confirmation_->token == token && confirmation_->publicationBaseline) {
        baseline = *confirmation_->publicationBaseline;
        // Once confirmed, frames are measured from the confirmed position rather than the anchor.
        reference = confirmation_->enginePosition;
        direction = confirmation_->direction;
    } else {
        return false;
    }
    // The baseline serial itself is too old: with a baseline of 7, serial 7 is refused and 8 can
    // pass.
    return serial > baseline && isOnMovingSide(*position, reference, direction);
}

std::optional<EngineDrivenMovementConfirmation> EngineDrivenMovementStartup::observePublication(
    std::uint64_t serial, const TransportOperationToken& token, std::optional<double> position, double now)
{
    if (!acceptsPublication(serial, token, position)) {
        return std::nullopt;
    }
    Pending* pending = pendingMatching(token);
    if (!pending) {
        // Accepted against the earlier confirmation: nothing left to confirm.
        return std::nullopt;
    }
    // The serial stays on the pending start even if no position has confirmed movement yet, so a
    // later observePosition can finish with it.
    pending->publicationSerial = serial;
    return complete(now, true);
}

std::optional<EngineDrivenMovementConfirmation> EngineDrivenMovementStartup::observePosition(
    double position, const TransportOperationToken& token, bool requiresPublication, double now)
{
    Pending* pending = pendingMatching(token);
    if (!pending || !pending->anchor || !std::isfinite(position) || !std::isfinite(*pending->anchor)) {
        return std::nullopt;
    }
    const double delta = position - *pending->anchor;
    // Going forward from an anchor of 10, a position of 10 is no movement and 10.04 is; going
    // backward, 9.96 is.
    const bool moved = pending->direction == PlaybackDirection::forward ? delta > movementThreshold
                                                                        : delta < -movementThreshold;
    if (!moved) {
        return std::nullopt;
    }
    // Stored before completing, so that a publication arriving later can finish the start with
    // this position.
    pending->confirmedPosition = position;
    return complete(now, requiresPublication);
}

std::optional<EngineDrivenMovementConfirmation> EngineDrivenMovementStartup::complete(double now,
    bool requiresPublication)
{
    if (!pending_ || !pending_->confirmedPosition) {
        return std::nullopt;
    }
    if (requiresPublication && (!pending_->publicationBaseline || !pending_->publicationSerial)) {
        return std::nullopt;
    }
    EngineDrivenMovementConfirmation confirmed { pending_->token,
        pending_->direction,
        pending_->rate,
        *pending_->confirmedPosition,
        now,
        pending_->publicationSerial,
        pending_->publicationBaseline };
    confirmation_ = confirmed;
    // Clearing the pending start makes each start yield its confirmation once; further
    // observations under its token return nothing.
    pending_.reset();
    return confirmed;
}

EngineDrivenMovementStartup::Pending* EngineDrivenMovementStartup::pendingMatching(const TransportOperationToken& token)
{
    // The pointer refers into pending_, so it must not be used after complete, which may reset it.
    return pending_ && pending_->token == token ? &*pending_ : nullptr;
}

const EngineDrivenMovementStartup::Pending* EngineDrivenMovementStartup::pendingMatching(
    const TransportOperationToken& token) const
{
    return pending_ && pending_->token == token ? &*pending_ : nullptr;
}

std::optional<TransportOperationToken> EngineDrivenMovementStartup::activeToken() const
{
    if (!pending_) {
        return std::nullopt;
    }
    return pending_->token;
}

std::optional<TransportGeneration> EngineDrivenMovementStartup::activeGeneration() const
{
    if (!pending_) {
        return std::nullopt;
    }
    return pending_->token.generation();
}

std::optional<EngineDrivenMovementStartup::Establishment> EngineDrivenMovementStartup::establishment() const
{
    if (!pending_) {
        return std::nullopt;
    }
    return pending_->establishment;
}

std::optional<double> EngineDrivenMovementStartup::anchorPosition() const
{
    if (!pending_) {
        return std::nullopt;
    }
    // Also absent while a start is pending but not yet established.
    return pending_->anchor;
}

} // namespace orvan
