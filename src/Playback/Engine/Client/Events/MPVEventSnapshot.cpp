/*
 * Turns a libmpv event into a value that owns its data, and names that value for traces. The event
 * id decides the case: some kinds copy fields from the data record, replies take theirs from the
 * event itself, and the rest carry nothing but their kind. Ids outside the switch give no
 * snapshot, so they are dropped before any batch.
 */
#include "Playback/Engine/Client/Events/MPVEventSnapshot.hpp"

namespace orvan {

namespace {

std::string text(const char* value, const char* fallback)
{
    // Building a std::string from a null pointer is undefined, hence the test before the copy.
    return value ? std::string(value) : std::string(fallback);
}

// The cast is unchecked: Record must be the type libmpv pairs with the event's id. Null data stays
// null, and the callers test for it.
template <class Record>
const Record* record(const mpv_event& event)
{
    return static_cast<const Record*>(event.data);
}

// One overload for each alternative of Payload; std::visit does not compile if a new alternative
// lacks one. The views point at literals, so they outlive the snapshot.
struct TraceNames {
    std::string_view operator()(const MPVEventSnapshot::Log&) const { return "log-message"; }
    std::string_view operator()(const MPVEventSnapshot::StartFile&) const { return "start-file"; }
    std::string_view operator()(const MPVEventSnapshot::EndFile&) const { return "end-file"; }
    std::string_view operator()(const MPVEventSnapshot::SetPropertyReply&) const { return "set-property-reply"; }
    std::string_view operator()(const MPVEventSnapshot::CommandReply&) const { return "command-reply"; }
    std::string_view operator()(const MPVEventSnapshot::FileLoaded&) const { return "file-loaded"; }
    std::string_view operator()(const MPVEventSnapshot::VideoReconfigured&) const { return "video-reconfig"; }
    std::string_view operator()(const MPVEventSnapshot::PlaybackRestarted&) const { return "playback-restart"; }
    std::string_view operator()(const MPVEventSnapshot::Shutdown&) const { return "shutdown"; }
};

} // namespace

std::string_view MPVEventSnapshot::traceName() const
{
    return std::visit(TraceNames {}, payload);
}

std::optional<MPVEventSnapshot> MPVEventSnapshot::from(const mpv_event& event)
{
    switch (event.event_id) {
    case MPV_EVENT_LOG_MESSAGE: {
        const auto* message = record<mpv_event_log_message>(event);
        if (!message)
            return std::nullopt;
        return MPVEventSnapshot { Log { text(message->prefix, "mpv"), text(message->level, "unknown"), text(message->text, "") } };
    }
    case MPV_EVENT_START_FILE: {
        const auto* start = record<mpv_event_start_file>(event);
        if (!start)
            return std::nullopt;
        return MPVEventSnapshot { StartFile { start->playlist_entry_id } };
    }
    case MPV_EVENT_END_FILE: {
        const auto* end = record<mpv_event_end_file>(event);
        if (!end)
            return std::nullopt;
        // The reason shrinks to two flags. A file that was stopped sets neither, so both being
        // false still means that the file ended.
        return MPVEventSnapshot { EndFile { end->reason == MPV_END_FILE_REASON_ERROR, end->reason == MPV_END_FILE_REASON_EOF,
            end->error, end->playlist_entry_id } };
    }
    case MPV_EVENT_SET_PROPERTY_REPLY:
        return MPVEventSnapshot { SetPropertyReply { event.reply_userdata } };
    case MPV_EVENT_COMMAND_REPLY:
        // The error here is the command's outcome, read from the event and not from a data record.
        return MPVEventSnapshot { CommandReply { event.reply_userdata, event.error } };
    case MPV_EVENT_FILE_LOADED:
        return MPVEventSnapshot { FileLoaded {} };
    case MPV_EVENT_VIDEO_RECONFIG:
        return MPVEventSnapshot { VideoReconfigured {} };
    case MPV_EVENT_PLAYBACK_RESTART:
        return MPVEventSnapshot { PlaybackRestarted {} };
    case MPV_EVENT_SHUTDOWN:
        return MPVEventSnapshot { Shutdown {} };
    default:
        return std::nullopt;
    }
}

} // namespace orvan
