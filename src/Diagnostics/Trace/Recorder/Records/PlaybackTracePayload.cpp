/*
 * Keeps the payload as a vector sorted by key text, each key once. Lookups and changes by key
 * start from the binary search in lowerBound, which gives the place to insert at, so its result
 * must be compared with the key before it counts as found.
 */
#include "Diagnostics/Trace/Recorder/Records/PlaybackTracePayload.hpp"

#include <algorithm>

namespace orvan {
namespace {

bool keyBefore(const PlaybackTracePayload::value_type& entry, std::string_view key)
{
    return std::string_view(entry.first) < key;
}

} // namespace

PlaybackTracePayload::PlaybackTracePayload(std::initializer_list<Item> items)
{
    entries_.reserve(items.size());
    for (const auto& item : items) {
        // Sites mostly list their keys in order already.
        if (entries_.empty() || keyBefore(entries_.back(), item.key)) {
            entries_.emplace_back(item.key, std::move(item.value));
            continue;
        }
        // The key does not sort after the last entry, so the search stops at a real entry and
        // needs no end test. With a and c stored, b stops at c and goes before it; a second c is
        // dropped.
        const auto place = lowerBound(item.key);
        if (place->first != item.key)
            entries_.emplace(place, item.key, std::move(item.value));
    }
}

std::vector<PlaybackTracePayload::value_type>::iterator PlaybackTracePayload::lowerBound(std::string_view key)
{
    return std::lower_bound(entries_.begin(), entries_.end(), key, keyBefore);
}

std::vector<PlaybackTracePayload::value_type>::const_iterator PlaybackTracePayload::lowerBound(
    std::string_view key) const
{
    return std::lower_bound(entries_.begin(), entries_.end(), key, keyBefore);
}

PlaybackTracePayload::const_iterator PlaybackTracePayload::find(std::string_view key) const
{
    const auto place = lowerBound(key);
    return place != entries_.end() && place->first == key ? place : entries_.end();
}

const PlaybackTraceValue& PlaybackTracePayload::at(std::string_view key) const
{
    const auto found = find(key);
    if (found == end())
        throw std::out_of_range("no payload value for the key");
    return found->second;
}

PlaybackTraceValue& PlaybackTracePayload::at(std::string_view key)
{
    const auto place = lowerBound(key);
    if (place == entries_.end() || place->first != key)
        throw std::out_of_range("no payload value for the key");
    return place->second;
}

// The reference holds only until the next insertion or erasure, which may move the entries.
PlaybackTraceValue& PlaybackTracePayload::operator[](std::string_view key)
{
    auto place = lowerBound(key);
    if (place == entries_.end() || place->first != key)
        place = entries_.emplace(place, std::string(key), PlaybackTraceValue::null());
    return place->second;
}

std::pair<PlaybackTracePayload::const_iterator, bool> PlaybackTracePayload::emplace(std::string_view key,
    PlaybackTraceValue value)
{
    auto place = lowerBound(key);
    // The stored value stays and the one passed in is discarded.
    if (place != entries_.end() && place->first == key)
        return { place, false };
    place = entries_.emplace(place, std::string(key), std::move(value));
    return { place, true };
}

PlaybackTracePayload::size_type PlaybackTracePayload::erase(std::string_view key)
{
    const auto place = lowerBound(key);
    if (place == entries_.end() || place->first != key)
        return 0;
    // Later entries move down one place, which keeps the order without a new sort.
    entries_.erase(place);
    return 1;
}

} // namespace orvan
