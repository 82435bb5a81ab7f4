#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include <mpv/client.h>

namespace orvan {

// What a successful read yields, in the form the property was read in: a
// double, a signed 64-bit integer, a flag or a string (in that order).
using MPVPlaybackPropertyValue = std::variant<double, std::int64_t, bool, std::string>;

// One engine property with the form to read it in.
struct MPVPlaybackProperty {
    // `real` reads a double.
    enum class Form { real,
        integer,
        flag,
        string };

    Form form = Form::real;
    std::string name;

    static MPVPlaybackProperty real(std::string name) { return { Form::real, std::move(name) }; }
    static MPVPlaybackProperty integer(std::string name) { return { Form::integer, std::move(name) }; }
    static MPVPlaybackProperty flag(std::string name) { return { Form::flag, std::move(name) }; }
    static MPVPlaybackProperty string(std::string name) { return { Form::string, std::move(name) }; }

    bool operator==(const MPVPlaybackProperty&) const = default;
};

// Reads one property; none when the engine cannot deliver it. Callable from
// any thread.
using MPVPlaybackPropertyReader = std::function<std::optional<MPVPlaybackPropertyValue>(mpv_handle*, const MPVPlaybackProperty&)>;

} // namespace orvan
