#pragma once

#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Playback/Model/Identities/PositionOperationToken.hpp"

#include <cstdint>
#include <variant>

namespace orvan {

// Names the position operation in force: a seek by its token, an
// interactive session by its media session and lifecycle. A seek and an
// interactive session are never the same operation.
struct PositionOperationIdentity {
    struct Seek {
        PositionOperationToken token;
        bool operator==(const Seek&) const = default;
    };
    struct Interactive {
        MediaSessionID media;
        std::uint64_t lifecycle = 0;
        bool operator==(const Interactive&) const = default;
    };
    using Value = std::variant<Seek, Interactive>;

    static PositionOperationIdentity seek(const PositionOperationToken& token) { return { Seek { token } }; }
    static PositionOperationIdentity interactive(const MediaSessionID& media, std::uint64_t lifecycle)
    {
        return { Interactive { media, lifecycle } };
    }

    template <class Case>
    const Case* as() const
    {
        return std::get_if<Case>(&value);
    }

    bool operator==(const PositionOperationIdentity&) const = default;

    Value value;
};

// The position that the operation with this identity now stands for; the
// playback takes it only from the operation in force.
struct PositionOperationUpdate {
    PositionOperationIdentity identity;
    double logicalPosition = 0; // seconds

    bool operator==(const PositionOperationUpdate&) const = default;
};

} // namespace orvan
