#pragma once

#include <mpv/client.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orvan {

// One engine event the player consumes, copied out of libmpv's event record so
// that it can cross to the main thread after the engine has reused the record.
struct MPVEventSnapshot {
    struct Log {
        std::string prefix;
        std::string level;
        std::string text;
        bool operator==(const Log&) const = default;
    };
    struct StartFile {
        std::int64_t playlistEntryID = 0;
        bool operator==(const StartFile&) const = default;
    };
    struct EndFile {
        bool isError = false;
        bool isEOF = false;
        std::int32_t error = 0;
        std::int64_t playlistEntryID = 0;
        bool operator==(const EndFile&) const = default;
    };
    struct SetPropertyReply {
        std::uint64_t requestID = 0;
        bool operator==(const SetPropertyReply&) const = default;
    };
    struct CommandReply {
        std::uint64_t requestID = 0;
        std::int32_t error = 0;
        bool operator==(const CommandReply&) const = default;
    };
    struct FileLoaded {
        bool operator==(const FileLoaded&) const = default;
    };
    struct VideoReconfigured {
        bool operator==(const VideoReconfigured&) const = default;
    };
    struct PlaybackRestarted {
        bool operator==(const PlaybackRestarted&) const = default;
    };
    struct Shutdown {
        bool operator==(const Shutdown&) const = default;
    };

    using Payload = std::variant<Log, StartFile, EndFile, SetPropertyReply, CommandReply, FileLoaded,
        VideoReconfigured, PlaybackRestarted, Shutdown>;

    Payload payload;

    bool operator==(const MPVEventSnapshot&) const = default;

    template <class Case>
    bool is() const { return std::holds_alternative<Case>(payload); }
    template <class Case>
    const Case* as() const { return std::get_if<Case>(&payload); }

    // The fixed name under which the consumer traces the event it handles.
    std::string_view traceName() const;

    // The snapshot of an event the player consumes; absent for every other
    // kind, and for a kind whose data record is missing.
    static std::optional<MPVEventSnapshot> from(const mpv_event& event);
};

} // namespace orvan
