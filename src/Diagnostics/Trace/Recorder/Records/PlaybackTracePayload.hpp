#pragma once

#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceValue.hpp"

#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvan {

// The payload of a trace record: lowerCamelCase keys, each once, with their
// values, kept in the order a trace file writes them (ascending key text).
// A map in all it offers, held as one sorted array: a recording site builds
// a handful of entries with one allocation instead of one per entry, and the
// writer walks them in order without chasing nodes. Keys cannot be changed
// in place, so the order always holds.
class PlaybackTracePayload final {
public:
    using key_type = std::string;
    using mapped_type = PlaybackTraceValue;
    using value_type = std::pair<std::string, PlaybackTraceValue>;
    using size_type = std::size_t;
    using const_iterator = std::vector<value_type>::const_iterator;
    using iterator = const_iterator;

    // One entry of the list a payload is built from. A recording site names
    // its keys with literals and makes each value once: the key is taken as
    // a view, and the value is moved into the payload. The list's entries
    // are temporaries of the expression that builds the payload, so nothing
    // else can see the value after it has been moved.
    struct Item {
        Item(std::string_view key, PlaybackTraceValue value)
            : key(key)
            , value(std::move(value))
        {
        }
        std::string_view key;
        mutable PlaybackTraceValue value;
    };

    PlaybackTracePayload() = default;
    // As a map is built from a list: of entries with equal keys the first
    // is kept.
    PlaybackTracePayload(std::initializer_list<Item> items);

    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    size_type size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }

    const_iterator find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != end(); }
    size_type count(std::string_view key) const { return contains(key) ? 1 : 0; }
    // Throws std::out_of_range for a missing key, as a map does.
    const PlaybackTraceValue& at(std::string_view key) const;
    PlaybackTraceValue& at(std::string_view key);

    // The value of the key, inserted as `null` when missing.
    PlaybackTraceValue& operator[](std::string_view key);
    // Inserts the entry unless the key is there already; the entry's place
    // and whether it was inserted.
    std::pair<const_iterator, bool> emplace(std::string_view key, PlaybackTraceValue value);
    size_type erase(std::string_view key);

    bool operator==(const PlaybackTracePayload&) const = default;

private:
    // The first entry whose key does not sort before the given one.
    std::vector<value_type>::iterator lowerBound(std::string_view key);
    std::vector<value_type>::const_iterator lowerBound(std::string_view key) const;

    std::vector<value_type> entries_;
};

} // namespace orvan
