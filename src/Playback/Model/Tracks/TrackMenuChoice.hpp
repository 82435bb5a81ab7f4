#pragma once

#include "Playback/Model/Tracks/TrackLabel.hpp"

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvan {

// What one menu builder needs of a track, so the Audio, Video and Subtitles
// menus share it.
template <class T>
concept TrackMenuChoice = requires(const T& choice)
{
    {
        choice.id()
        } -> std::convertible_to<std::int64_t>;
    {
        choice.language()
        } -> std::convertible_to<std::optional<std::string>>;
    {
        choice.displayName()
        } -> std::convertible_to<std::string>;
};

// The tracks grouped by language name, the named languages in ascending
// order of their names and the tracks without a language last; tracks keep
// their engine order within a group.
template <TrackMenuChoice T>
std::vector<T> inMenuOrder(const std::vector<T>& choices)
{
    if (choices.size() < 2) {
        return choices;
    }
    std::vector<std::pair<std::string, const T*>> keyed;
    keyed.reserve(choices.size());
    for (const T& choice : choices) {
        keyed.emplace_back(TrackLabel::languageName(choice.language()), &choice);
    }
    // UTF-8 byte order is code-point order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first.empty() != b.first.empty()) {
            return b.first.empty();
        }
        return a.first < b.first;
    });
    std::vector<T> ordered;
    ordered.reserve(choices.size());
    for (const auto& entry : keyed) {
        ordered.push_back(*entry.second);
    }
    return ordered;
}

} // namespace orvan
