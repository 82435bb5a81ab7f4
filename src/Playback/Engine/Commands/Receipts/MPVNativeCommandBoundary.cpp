/*
 * Translates the libmpv events of one private client into receipt events and keeps a number the
 * reply may carry. Replies are matched by request ID, while seek and restart events are counted
 * for this command whatever caused them.
 */
#include "Playback/Engine/Commands/Receipts/MPVNativeCommandBoundary.hpp"

#include <cmath>
#include <cstring>

namespace orvan {

using Event = MPVCommandBoundaryReceipt::Event;

MPVNativeCommandBoundary::MPVNativeCommandBoundary(mpv_handle* client, std::uint64_t requestID, bool seek,
    bool acceptsRetirement)
    : identity_(Uuid::random())
    , client_(client)
    , requestID_(requestID)
    , acceptsRetirement_(acceptsRetirement)
    , receipt_(seek)
{
}

std::optional<double> MPVNativeCommandBoundary::confirmedScrubGoal() const
{
    // The reply can arrive before the seek and its restart, so the stored goal is held back until
    // the whole command has succeeded.
    return result() == std::optional<bool>(true) ? scrubGoalInReply_ : std::nullopt;
}

bool MPVNativeCommandBoundary::observe(const mpv_event& event)
{
    switch (event.event_id) {
    case MPV_EVENT_SHUTDOWN:
    case MPV_EVENT_END_FILE:
        receipt_.observe(Event::of(Event::Kind::ended));
        return false;
    case MPV_EVENT_COMMAND_REPLY: {
        if (event.reply_userdata != requestID_)
            return false;
        const auto* reply = static_cast<const mpv_event_command*>(event.data);
        if (event.error >= 0 && acceptsRetirement_ && reply) {
            const mpv_node& node = reply->result;
            // A finite number is stored and still counts as an ordinary positive reply below; only
            // the retirement text leaves early.
            if (node.format == MPV_FORMAT_DOUBLE && std::isfinite(node.u.double_)) {
                scrubGoalInReply_ = node.u.double_;
            } else if (node.format == MPV_FORMAT_STRING && node.u.string
                && std::strcmp(node.u.string, retirementReply) == 0) {
                if (!receipt_.hasLostEvidence())
                    receipt_.observe(Event::of(Event::Kind::retired));
                // Returned even when the receipt is already lost, so the caller still learns of
                // the retirement.
                return true;
            }
        }
        receipt_.observe(Event::reply(event.error));
        return false;
    }
    case MPV_EVENT_SEEK:
        receipt_.observe(Event::of(Event::Kind::seek));
        return false;
    case MPV_EVENT_PLAYBACK_RESTART:
        receipt_.observe(Event::of(Event::Kind::restart));
        return false;
    // Events were dropped, and the awaited seek or restart may have been among them.
    case MPV_EVENT_QUEUE_OVERFLOW:
        receipt_.observe(Event::of(Event::Kind::evidenceLost));
        return false;
    default:
        return false;
    }
}

} // namespace orvan
