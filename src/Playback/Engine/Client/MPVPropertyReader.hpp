#pragma once

#include "Playback/Engine/Client/MPVClientAPI.hpp"
#include "Playback/Engine/Client/MPVEngineDialect.hpp"
#include "Playback/Engine/Client/MPVPlaybackProperty.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvan {

// Reads engine properties in the form asked for: a double, a signed 64-bit
// integer, a flag or a string. Names pass through the dialect on their way to
// the engine; a property the engine cannot deliver in that form reads as none.
// Holds its engine and dialect by reference, so it lives no longer than one
// reading.
class MPVPropertyReader final {
public:
    MPVPropertyReader(MPVClientAPI& api, const MPVEngineDialect& dialect)
        : api_(api)
        , dialect_(dialect)
    {
    }

    // Value is double, std::int64_t, bool or std::string.
    template <class Value>
    std::optional<Value> read(mpv_handle* handle, std::string_view name) const;

    std::optional<MPVPlaybackPropertyValue> read(mpv_handle* handle, const MPVPlaybackProperty& property) const;

private:
    MPVClientAPI& api_;
    const MPVEngineDialect& dialect_;
};

template <>
std::optional<double> MPVPropertyReader::read<double>(mpv_handle* handle, std::string_view name) const;
template <>
std::optional<std::int64_t> MPVPropertyReader::read<std::int64_t>(mpv_handle* handle, std::string_view name) const;
template <>
std::optional<bool> MPVPropertyReader::read<bool>(mpv_handle* handle, std::string_view name) const;
template <>
std::optional<std::string> MPVPropertyReader::read<std::string>(mpv_handle* handle, std::string_view name) const;

} // namespace orvan
