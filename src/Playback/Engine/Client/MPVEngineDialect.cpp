/*
 * Rewrites commands, property names and values to suit the engine loaded. read() gathers the
 * engine's own command and property lists, and the later answers are lookups in those facts, which
 * do not change after construction. A default-constructed dialect knows no engine: it says yes to
 * every name and leaves commands and property writes as given. A property write first has its name
 * translated, and its value is converted only if that name changed to one with another scale.
 */
#include "Playback/Engine/Client/MPVEngineDialect.hpp"
#include "Playback/Engine/Client/MPVEngineOptions.hpp"

#include "Playback/Engine/Client/MPVNode.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace orvan {

MPVEngineFacts MPVEngineFacts::read(MPVClientAPI& api, mpv_handle* handle)
{
    MPVEngineFacts facts;
    facts.clientAPIVersion = api.clientAPIVersion();

    MPVNode commands(api);
    // A failed read is not reported: the map stays empty, and the dialect then treats the engine
    // as having no commands.
    if (api.getPropertyNode(handle, "command-list", commands.fill()) >= 0) {
        for (const mpv_node* entry : MPVNode::elements(commands.get())) {
            auto name = MPVNode::string(MPVNode::member(entry, "name"));
            // The count is the length of the entry's "args" list, without the name itself. An
            // entry with no readable name is skipped.
            if (name)
                facts.commandArgumentCounts[*name] = MPVNode::elements(MPVNode::member(entry, "args")).size();
        }
    }
    MPVNode properties(api);
    if (api.getPropertyNode(handle, "property-list", properties.fill()) >= 0) {
        for (const mpv_node* entry : MPVNode::elements(properties.get())) {
            if (auto name = MPVNode::string(entry))
                facts.properties.insert(*name);
        }
    }
    return facts;
}

MPVEngineDialect::MPVEngineDialect(MPVEngineFacts facts)
    : knowsEngine_(true)
    , facts_(std::move(facts))
{
}

MPVEngineDialect MPVEngineDialect::read(MPVClientAPI& api, mpv_handle* handle)
{
    return MPVEngineDialect(MPVEngineFacts::read(api, handle));
}

std::vector<std::pair<std::string, std::string>> MPVEngineDialect::startupOptions()
{
    std::vector<std::pair<std::string, std::string>> options {
        { "audio-fallback-to-null", "yes" },
        // A media file is played, never the files it names: a playlist or an
        // edit list handed over as media is refused rather than followed.
        { "access-references", "no" },
    };
    for (auto& option : MPVEngineOptions::withoutScripts())
        options.push_back(std::move(option));
    return options;
}

bool MPVEngineDialect::hasCommand(std::string_view name) const
{
    // The map's transparent comparator lets a string_view be looked up without building a
    // std::string.
    return !knowsEngine_ || facts_.commandArgumentCounts.find(name) != facts_.commandArgumentCounts.end();
}

bool MPVEngineDialect::hasProperty(std::string_view name) const
{
    return !knowsEngine_ || facts_.properties.find(name) != facts_.properties.end();
}

bool MPVEngineDialect::frameStepTakesArguments() const
{
    if (!knowsEngine_)
        return true;
    auto found = facts_.commandArgumentCounts.find("frame-step");
    // A missing "frame-step" and one listed with no arguments both answer false.
    return found != facts_.commandArgumentCounts.end() && found->second > 0;
}

std::optional<MPVEngineDialect::PropertyWrite> MPVEngineDialect::stepSilencing() const
{
    if (frameStepTakesArguments())
        return std::nullopt;
    return PropertyWrite { stepGainProperty, silentStepGain };
}

std::vector<std::string> MPVEngineDialect::command(std::vector<std::string> arguments) const
{
    if (!knowsEngine_ || arguments.empty())
        return arguments;
    // A reference into the vector, so the edits below must leave the first element in place: the
    // erase starts at index 3, and the resize keeps at least one element.
    const std::string& name = arguments.front();
    auto found = facts_.commandArgumentCounts.find(name);
    // A command the engine does not list counts as taking no arguments.
    const std::size_t accepted = found == facts_.commandArgumentCounts.end() ? 0 : found->second;

    // "loadfile <path> <flags> <index> <options>": the playlist index came
    // later than the options, in the same place.
    if (name == "loadfile" && arguments.size() >= 4 && accepted < 4) {
        // With three arguments accepted, { loadfile, a.mkv, replace, -1, start=5 } loses the -1 at
        // index 3, and start=5 moves into its place.
        arguments.erase(arguments.begin() + 3);
        return arguments;
    }
    // Older engines step one frame and take nothing more.
    if ((name == "frame-step" || name == "frame-back-step") && found != facts_.commandArgumentCounts.end()) {
        // The extra one is the command's name: with 0 accepted, { frame-step, 1, mute } is cut to
        // { frame-step }. A command the engine does not list is left whole.
        if (arguments.size() > accepted + 1)
            arguments.resize(accepted + 1);
    }
    return arguments;
}

std::string MPVEngineDialect::propertyName(std::string_view name) const
{
    // Renamed only when the engine lists the older name; if it has neither, the name goes out
    // unchanged.
    if (name == "play-direction" && !hasProperty("play-direction") && hasProperty("play-dir"))
        return "play-dir";
    if (name == "sub-margin-y-offset" && !hasProperty("sub-margin-y-offset"))
        return "sub-pos";
    return std::string(name);
}

MPVEngineDialect::PropertyWrite MPVEngineDialect::propertyWrite(std::string_view name, std::string_view value) const
{
    PropertyWrite write { propertyName(name), std::string(value) };
    // Both names are tested, so a caller that writes "sub-pos" itself has its value passed through
    // untouched.
    if (name == "sub-margin-y-offset" && write.name == "sub-pos") {
        // The lift as whole percent of the picture's height above its
        // bottom; no lift pushes a line below the bottom or above the top.
        const std::string text(value);
        char* end = nullptr;
        const double offset = std::strtod(text.c_str(), &end);
        double lift = 0;
        // Text that does not start with a number, or is not finite, leaves the lift at 0. An
        // offset of 36 gives 36 * 100 / 720 = 5, hence position 95.
        if (end != text.c_str() && std::isfinite(offset))
            lift = std::round(offset * 100 / subtitleOffsetPictureHeight);
        // Written as a negated comparison so that NaN would land here too. An offset of -72 gives
        // -10, becomes 0 and leaves the line at 100.
        if (!(lift >= 0))
            lift = 0;
        // An offset of 900 gives 125, is held to 100 and ends at position 0, the top.
        if (lift > subtitlePositionBottom)
            lift = subtitlePositionBottom;
        const double position = subtitlePositionBottom - lift;
        // Formatted from an int, so the text has no decimals.
        write.value = std::to_string(static_cast<int>(std::lround(position)));
    }
    return write;
}

bool MPVEngineDialect::redrawsPictureInPlace(std::string_view name)
{
    static constexpr std::string_view overlays[] = {
        "sid",
        "secondary-sid",
        "sub-visibility",
        "secondary-sub-visibility",
        "sub-margin-y-offset",
        "sub-margin-y",
        "sub-pos",
        "sub-scale",
        "sub-delay",
    };
    return std::find(std::begin(overlays), std::end(overlays), name) != std::end(overlays);
}

std::optional<std::vector<std::string>> MPVEngineDialect::pausedPictureRefresh(std::string_view name) const
{
    // Only choosing a track needs lines read again; "sub-visibility", say, redraws the picture but
    // gets no command here.
    if (name != "sid" && name != "secondary-sid")
        return std::nullopt;
    return std::vector<std::string> { "seek", "0", "relative+exact" };
}

std::string MPVEngineDialect::reportedClientName(std::string_view requested)
{
    std::string name(requested);
    // Every '-' is replaced and nothing else: "main-view-2" becomes "main_view_2".
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

} // namespace orvan
