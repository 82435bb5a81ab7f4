#pragma once

#include "Platform/Threads/Clock.hpp"
#include "Playback/Engine/Client/MPVClientAPI.hpp"
#include "Playback/Engine/Client/MPVEngineDialect.hpp"
#include "Playback/Engine/Client/MPVPlaybackProperty.hpp"
#include "Playback/Engine/Readings/MPVDecoderConfigurationObservation.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvan {

class MPVDecoderExecutionDomain;

// One polled snapshot of the engine's running state. The player never
// subscribes to property changes: it reads a fixed set of properties on
// demand, and this is what one such reading found.
struct MPVPlaybackObservation {
    // Which groups of properties a reading takes.
    struct Request {
        bool telemetryOnly = false; // position, pause and speed only
        bool extended = false; // decoder and drop diagnostics
        bool tracks = false; // the whole track list
        bool mediaContext = false; // engine version and decoder configuration
        bool decoderConfiguration = false;
        bool preparingMediaLoad = false; // "seeking", read around the position

        bool operator==(const Request&) const = default;
    };

    // Every property read successfully, by name; a failed read is absent.
    std::map<std::string, MPVPlaybackPropertyValue, std::less<>> values {};
    // Uptime sampled right after "time-pos" was read, before "pause".
    double positionObservedAt = 0;
    // Present only when "hwdec" was read as a string within one unchanged
    // decoder revision.
    std::optional<MPVDecoderConfigurationObservation> decoderConfiguration {};

    // The stored value when it is held in that form; never converted.
    std::optional<double> doubleValue(std::string_view name) const;
    std::optional<std::int64_t> integerValue(std::string_view name) const;
    std::optional<bool> flagValue(std::string_view name) const;
    std::optional<std::string> stringValue(std::string_view name) const;

    // Takes one reading on the calling thread, asking the reader once per
    // property in reading order. The handle must stay valid for the call. No
    // lock is held while the engine is read: the domain's lock is taken
    // twice, briefly, to bracket the reading's revision.
    static MPVPlaybackObservation read(mpv_handle* handle, const Request& request,
        const std::shared_ptr<MPVDecoderExecutionDomain>& execution, const MPVPlaybackPropertyReader& reader,
        const Clock& clock = SystemClock::shared());

    // The standard reader: names pass through the dialect on their way to the
    // engine and come back under the program's own names.
    static MPVPlaybackPropertyReader standardReader(MPVClientAPI& api = LibMPVClientAPI::shared(),
        MPVEngineDialect dialect = {});
};

} // namespace orvan
