/*
 * Represents the holder of the picture as a variant with one small struct per case, some carrying
 * a token or generation that tells two holds of the same kind apart. Owners are made through the
 * named factories, queried by case type and compared as plain values. The object has no lock and
 * no link to the hold itself.
 */
#pragma once

#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Playback/Model/Identities/PositionOperationToken.hpp"
#include "Playback/Model/Identities/TransportOperationToken.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace orvan {

// Who holds the picture on screen. Equal when the same case with equal
// payloads.
class FramePresentationHoldOwner final {
public:
    // The generation separates successive pauses: owners with generations 3 and 4 are unequal
    // although both are settled pauses.
    struct SettledPause {
        std::uint64_t generation = 0;
        bool operator==(const SettledPause&) const = default;
    };
    struct EngineDrivenTransition {
        TransportOperationToken token;
        bool operator==(const EngineDrivenTransition&) const = default;
    };
    // Has the same payload as the engine-driven transition, but is a type of its own, so the two
    // are unequal even with the same token.
    struct LogicalClock {
        TransportOperationToken token;
        bool operator==(const LogicalClock&) const = default;
    };
    struct Scrubbing {
        PositionOperationToken token;
        bool operator==(const Scrubbing&) const = default;
    };
    // Likewise distinct from scrubbing under the same position token, and without a decoded
    // preview identity.
    struct PositionOperation {
        PositionOperationToken token;
        bool operator==(const PositionOperation&) const = default;
    };
    // Without a payload, any two owners of this case are equal, so one replacement cannot be told
    // from the next. The same holds for the two cases below.
    struct MediaReplacement {
        bool operator==(const MediaReplacement&) const = default;
    };
    struct FrameNavigation {
        bool operator==(const FrameNavigation&) const = default;
    };
    struct NativeFrameStep {
        bool operator==(const NativeFrameStep&) const = default;
    };
    using Value = std::variant<SettledPause, EngineDrivenTransition, LogicalClock, Scrubbing, PositionOperation,
        MediaReplacement, FrameNavigation, NativeFrameStep>;

    // Names the decoded scrub previews that belong to an owner.
    struct DecodedPreviewIdentity {
        MediaSessionID mediaSessionID;
        // The raw value of the token's generation, meaningful only together with the media session
        // beside it.
        std::uint64_t generation = 0;
        bool operator==(const DecodedPreviewIdentity&) const = default;
    };

    static FramePresentationHoldOwner settledPause(std::uint64_t generation) { return Value(SettledPause { generation }); }
    static FramePresentationHoldOwner engineDrivenTransition(const TransportOperationToken& token)
    {
        return Value(EngineDrivenTransition { token });
    }
    static FramePresentationHoldOwner logicalClock(const TransportOperationToken& token) { return Value(LogicalClock { token }); }
    static FramePresentationHoldOwner scrubbing(const PositionOperationToken& token) { return Value(Scrubbing { token }); }
    static FramePresentationHoldOwner positionOperation(const PositionOperationToken& token)
    {
        return Value(PositionOperation { token });
    }
    static FramePresentationHoldOwner mediaReplacement() { return Value(MediaReplacement {}); }
    static FramePresentationHoldOwner frameNavigation() { return Value(FrameNavigation {}); }
    static FramePresentationHoldOwner nativeFrameStep() { return Value(NativeFrameStep {}); }

    // Left implicit because the factories return a Value and rely on its conversion to an owner;
    // marking it explicit would break them.
    FramePresentationHoldOwner(Value value)
        : value_(std::move(value))
    {
    }

    const Value& value() const { return value_; }
    // The case must be one of the variant's alternatives; another type is rejected at compile
    // time.
    template <class Case>
    bool is() const
    {
        return std::holds_alternative<Case>(value_);
    }
    // Null when another case is held. The pointer leads into this owner, so it must not be kept
    // past the owner's life or an assignment to it.
    template <class Case>
    const Case* get() const
    {
        return std::get_if<Case>(&value_);
    }
    bool isMediaReplacement() const { return is<MediaReplacement>(); }
    bool isNativeFrameStep() const { return is<NativeFrameStep>(); }

    // "settledPause", "engineDrivenTransition", "appDriven" (the logical
    // clock), "scrubbing", "positionOperation", "mediaReplacement",
    // "frameNavigation" or "nativeFrameStep".
    std::string_view diagnosticsDescription() const;
    // Present for the logical clock and scrubbing only.
    std::optional<DecodedPreviewIdentity> decodedPreviewIdentity() const;

    bool operator==(const FramePresentationHoldOwner&) const = default;

private:
    // Not const, so an owner can be reassigned as a whole; there is no setter for changing the
    // case or payload in place.
    Value value_;
};

} // namespace orvan
