#pragma once

#include "Playback/Model/Identities/PauseOperationIdentity.hpp"
#include "Playback/Model/Identities/TransportOperationToken.hpp"
#include "Playback/Model/StablePlaybackAnchor.hpp"

#include <cstdint>
#include <optional>
#include <variant>

namespace orvan {

// Which clock owns the playhead: the engine's presentation clock while the
// engine plays, a protected pause that is still settling, a stable paused
// anchor, or the program's own logical position. Kept header-only: the
// movement engines' drawn samples carry it, and they sit below the library
// that presents the playhead.
struct PlaybackPlayheadSource {
    // The engine moves the playback at the signed rate under the token's
    // transport operation.
    struct PrimaryClock {
        TransportOperationToken token;
        double rate;
        bool operator==(const PrimaryClock&) const = default;
    };
    // A protected pause of the token's transport operation is settling; the
    // playhead holds the clock's last observed position.
    struct SettlingPause {
        TransportOperationToken token;
        double rate;
        std::uint64_t settlementGeneration;
        bool operator==(const SettlingPause&) const = default;
    };
    struct Paused {
        StablePlaybackAnchor anchor;
        bool operator==(const Paused&) const = default;
    };
    struct Logical {
        double position; // seconds
        bool operator==(const Logical&) const = default;
    };

    using Value = std::variant<PrimaryClock, SettlingPause, Paused, Logical>;

    static PlaybackPlayheadSource primaryClock(const TransportOperationToken& token, double rate)
    {
        return { PrimaryClock { token, rate } };
    }
    static PlaybackPlayheadSource settlingPause(const TransportOperationToken& token, double rate,
        std::uint64_t settlementGeneration)
    {
        return { SettlingPause { token, rate, settlementGeneration } };
    }
    static PlaybackPlayheadSource paused(const StablePlaybackAnchor& anchor) { return { Paused { anchor } }; }
    static PlaybackPlayheadSource logical(double position) { return { Logical { position } }; }

    // The transport token of the two clock cases; absent otherwise.
    std::optional<TransportOperationToken> token() const
    {
        if (const auto* clock = as<PrimaryClock>()) {
            return clock->token;
        }
        if (const auto* settling = as<SettlingPause>()) {
            return settling->token;
        }
        return std::nullopt;
    }

    // The engine's rate of the two clock cases; absent otherwise.
    std::optional<double> engineRate() const
    {
        if (const auto* clock = as<PrimaryClock>()) {
            return clock->rate;
        }
        if (const auto* settling = as<SettlingPause>()) {
            return settling->rate;
        }
        return std::nullopt;
    }

    // The pause that a settling playhead belongs to; absent for every other case.
    std::optional<PauseOperationIdentity> pauseIdentity() const
    {
        if (const auto* settling = as<SettlingPause>()) {
            return PauseOperationIdentity { settling->token, settling->settlementGeneration };
        }
        return std::nullopt;
    }

    template <class Case>
    const Case* as() const
    {
        return std::get_if<Case>(&value);
    }

    bool operator==(const PlaybackPlayheadSource&) const = default;

    Value value;
};

} // namespace orvan
