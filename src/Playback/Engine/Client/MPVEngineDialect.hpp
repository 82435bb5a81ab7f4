#pragma once

#include "Playback/Engine/Client/MPVClientAPI.hpp"

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvan {

// What an engine says of itself after initialisation.
struct MPVEngineFacts {
    unsigned long clientAPIVersion = 0;
    // Each command of "command-list" with the number of arguments it takes.
    std::map<std::string, std::size_t, std::less<>> commandArgumentCounts;
    // The names of "property-list".
    std::set<std::string, std::less<>> properties;

    static MPVEngineFacts read(MPVClientAPI& api, mpv_handle* handle);
};

// The program writes engine commands and property names in one form, that of
// the newest engine it knows. Every command and property name passes through
// this table on its way to the engine, which rewrites them for the engine
// actually loaded (Debian's libmpv 0.35, say). It is chosen once, right after
// the engine has initialised.
class MPVEngineDialect final {
public:
    MPVEngineDialect() = default; // the program's own form, unchanged
    explicit MPVEngineDialect(MPVEngineFacts facts);
    static MPVEngineDialect read(MPVClientAPI& api, mpv_handle* handle);

    // Options every engine gets before it initialises, in this order: a
    // machine without a sound device still plays, audio-only files included,
    // and no media file leads the engine to open another file.
    static std::vector<std::pair<std::string, std::string>> startupOptions();

    std::vector<std::string> command(std::vector<std::string> arguments) const;

    std::string propertyName(std::string_view name) const;

    struct PropertyWrite {
        std::string name;
        std::string value;
        bool operator==(const PropertyWrite&) const = default;
    };
    PropertyWrite propertyWrite(std::string_view name, std::string_view value) const;

    // The range of "speed": the engine refuses a write outside it.
    static constexpr double minimumSpeed = 0.01;
    static constexpr double maximumSpeed = 100;
    // The fastest speed up to which this engine's "scaletempo2" may be asked
    // to keep the sound audible: with a higher "max-speed" it writes past
    // its buffers once the speed passes about 12. Above its "max-speed" the
    // filter falls silent, which is safe.
    static constexpr double pitchPreservingMaximumSpeed = 8;

    bool hasCommand(std::string_view name) const;
    bool hasProperty(std::string_view name) const;

    // Whether "frame-step" takes the step count and the silencing flag.
    bool frameStepTakesArguments() const;

    // An engine whose "frame-step" takes no flags plays the step with sound.
    // Its output gain for tracks without replay-gain data is applied as the
    // sound plays, so turning it down for the step silences the step without
    // touching "mute" or "volume", which the user sees. This is the write that
    // silences a step on this engine, and whose property must get its value
    // back once the step has stopped; none where the step silences itself.
    std::optional<PropertyWrite> stepSilencing() const;
    static constexpr const char* stepGainProperty = "replaygain-fallback";
    static constexpr const char* silentStepGain = "-200";

    // How many seconds before an exact seek's target the demuxer starts, read
    // under the option's name and written as the file's own value, which
    // returns to the default when the file ends.
    static constexpr const char* demuxerSeekReachOption = "hr-seek-demuxer-offset";
    static constexpr const char* demuxerSeekReachFileOption = "file-local-options/hr-seek-demuxer-offset";

    // The engine reports client names with '-' turned into '_': compare a
    // client's reported name with this, never with the name asked for.
    static std::string reportedClientName(std::string_view requested);

    // An engine without "sub-margin-y-offset" lifts subtitles through
    // "sub-pos": a whole percentage of the picture's height from its top,
    // 100 at the bottom. ("sub-margin-y" would move only the next line, not
    // the one on screen, and stays at its default.) The offset is in lines
    // of a picture 720 lines high and only ever lifts: the position stays
    // within 0 to 100, in steps of 1 % of the picture. With letterbox bars
    // the engine still counts the percent of the picture, not of the view
    // (measured: 6 % rose 32 rows of a 540-row picture in a 600-row view).
    static constexpr int subtitlePositionBottom = 100;
    static constexpr double subtitleOffsetPictureHeight = 720;

    // Whether a change of the property makes the engine draw the picture on
    // screen again, the same frame underneath with something else over it
    // (the subtitles chosen, shown, hidden or moved). Names in the program's
    // form or this engine's. A paused picture must show such a change.
    static bool redrawsPictureInPlace(std::string_view name);
    // A subtitle track chosen while paused shows only the lines the engine
    // reads from then on: the line already under way at the paused frame
    // comes only when the engine goes back for it. This command does so
    // without moving (an exact seek by nothing draws the same frame again);
    // none where the change needs no reading.
    std::optional<std::vector<std::string>> pausedPictureRefresh(std::string_view name) const;

private:
    bool knowsEngine_ = false;
    MPVEngineFacts facts_;
};

} // namespace orvan
