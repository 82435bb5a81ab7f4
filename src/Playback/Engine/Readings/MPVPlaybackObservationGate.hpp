#pragma once

#include "Platform/Uuid.hpp"
#include "Playback/Engine/Readings/MPVPlaybackObservationScope.hpp"

#include <mutex>
#include <optional>

namespace orvan {

// Admits one polled reading at a time. A request that finds the gate busy is
// dropped, never queued; a reading is delivered only while its request is
// still the admitted one and its scope still matches. Any thread; the lock
// is a leaf lock.
class MPVPlaybackObservationGate final {
public:
    struct Request {
        Uuid id;
        MPVPlaybackObservationScope scope;
        bool operator==(const Request&) const = default;
    };

    // A new request when idle; none while one is admitted.
    std::optional<Request> begin(const MPVPlaybackObservationScope& scope);
    bool contains(const Request& request) const;
    // Retires the request if it is still the admitted one, and answers
    // whether its scope equals the current one; false for any other request.
    bool complete(const Request& request, const MPVPlaybackObservationScope& current);
    void cancel();
    std::optional<Request> pending() const;

private:
    mutable std::mutex lock_;
    std::optional<Request> activeRequest_;
};

} // namespace orvan
