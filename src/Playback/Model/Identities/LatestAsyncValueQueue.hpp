#pragma once

#include <cstdint>
#include <optional>
#include <utility>

namespace orvan {

// At most one request in flight and at most one value waiting: a newer
// submission replaces the waiting one, so the latest value always wins and the
// values in between are never sent.
template <class Value>
struct LatestAsyncValueQueue {
    std::optional<std::uint64_t> inFlightRequestID;
    std::optional<Value> inFlightValue;
    std::optional<Value> pendingValue;

    void submit(Value value) { pendingValue = std::move(value); }

    std::optional<Value> beginNext(std::uint64_t requestID)
    {
        if (inFlightRequestID || !pendingValue)
            return std::nullopt;
        inFlightRequestID = requestID;
        inFlightValue = std::move(pendingValue);
        pendingValue.reset();
        return inFlightValue;
    }

    bool complete(std::uint64_t requestID)
    {
        if (!inFlightRequestID || *inFlightRequestID != requestID)
            return false;
        inFlightRequestID.reset();
        inFlightValue.reset();
        return true;
    }

    void replaceInFlightValue(Value value)
    {
        if (inFlightRequestID)
            inFlightValue = std::move(value);
    }

    void discardPendingValue() { pendingValue.reset(); }

    void cancel()
    {
        inFlightRequestID.reset();
        inFlightValue.reset();
        pendingValue.reset();
    }

    std::optional<Value> latestValue() const { return pendingValue ? pendingValue : inFlightValue; }

    bool operator==(const LatestAsyncValueQueue&) const = default;
};

} // namespace orvan
