/*
 * Turns the API's typed property calls into optionals. Each specialisation translates the name
 * through the dialect and asks for one type; the overload taking a property picks the
 * specialisation by its form and wraps the answer in the variant.
 */
#include "Playback/Engine/Client/MPVPropertyReader.hpp"

namespace orvan {

template <>
std::optional<double> MPVPropertyReader::read<double>(mpv_handle* handle, std::string_view name) const
{
    double value = 0;
    // A negative status is an error in libmpv. The zero that value starts with is never returned
    // for a failed read, so a caller can tell it from a property that is really 0.
    if (api_.getPropertyDouble(handle, dialect_.propertyName(name), &value) < 0)
        return std::nullopt;
    return value;
}

template <>
std::optional<std::int64_t> MPVPropertyReader::read<std::int64_t>(mpv_handle* handle, std::string_view name) const
{
    std::int64_t value = 0;
    if (api_.getPropertyInt64(handle, dialect_.propertyName(name), &value) < 0)
        return std::nullopt;
    return value;
}

template <>
std::optional<bool> MPVPropertyReader::read<bool>(mpv_handle* handle, std::string_view name) const
{
    bool value = false;
    if (api_.getPropertyFlag(handle, dialect_.propertyName(name), &value) < 0)
        return std::nullopt;
    return value;
}

template <>
std::optional<std::string> MPVPropertyReader::read<std::string>(mpv_handle* handle, std::string_view name) const
{
    return api_.getPropertyString(handle, dialect_.propertyName(name));
}

std::optional<MPVPlaybackPropertyValue> MPVPropertyReader::read(mpv_handle* handle,
    const MPVPlaybackProperty& property) const
{
    // Takes an optional of whichever type was read and keeps that type in the variant: an integer
    // read of 42 is held as std::int64_t, not as a double.
    const auto held = [](auto value) -> std::optional<MPVPlaybackPropertyValue> {
        if (!value)
            return std::nullopt;
        return MPVPlaybackPropertyValue(std::move(*value));
    };
    switch (property.form) {
    case MPVPlaybackProperty::Form::real:
        return held(read<double>(handle, property.name));
    case MPVPlaybackProperty::Form::integer:
        return held(read<std::int64_t>(handle, property.name));
    case MPVPlaybackProperty::Form::flag:
        return held(read<bool>(handle, property.name));
    case MPVPlaybackProperty::Form::string:
        return held(read<std::string>(handle, property.name));
    }
    // Reached only when form holds a number outside the enumeration.
    return std::nullopt;
}

} // namespace orvan
