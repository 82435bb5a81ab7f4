/*
 * Wraps one of three reasons for awaiting a frame in a variant, so that code handling captures can
 * compare and query them alike. The named factories build the value, the pointer accessors give
 * the payload of the case held and null for the others, and the session lookup works for every
 * case.
 */
#pragma once

#include "Platform/Uuid.hpp"
#include "Playback/MainView/Provenance/AppDrivenMovementPublicationProvenance.hpp"
#include "Playback/MainView/Provenance/PositionPublicationProvenance.hpp"
#include "Playback/Model/Identities/MediaSessionID.hpp"

#include <optional>
#include <variant>

namespace orvan {

// For whom a frame bound to a decoder command is awaited: a position
// operation, an app-driven movement request, or the first frame of a media
// session (the media-load case carries that session's identifier).
class CausalFramePublicationProvenance final {
public:
    using Value = std::variant<PositionPublicationProvenance, AppDrivenMovementPublicationProvenance, MediaSessionID>;

    static CausalFramePublicationProvenance position(PositionPublicationProvenance provenance)
    {
        return CausalFramePublicationProvenance(Value(std::move(provenance)));
    }
    static CausalFramePublicationProvenance appDrivenMovement(AppDrivenMovementPublicationProvenance provenance)
    {
        return CausalFramePublicationProvenance(Value(std::move(provenance)));
    }
    static CausalFramePublicationProvenance mediaLoad(const MediaSessionID& id)
    {
        return CausalFramePublicationProvenance(Value(id));
    }

    const Value& value() const { return value_; }
    // The accessors select by index, so 0, 1 and 2 must follow the order of the types in Value;
    // reordering the variant means changing these and isMediaLoad together. The pointers refer
    // into this object and last no longer than its value does.
    const PositionPublicationProvenance* positionProvenance() const { return std::get_if<0>(&value_); }
    const AppDrivenMovementPublicationProvenance* appDrivenMovementProvenance() const { return std::get_if<1>(&value_); }
    const MediaSessionID* mediaLoadID() const { return std::get_if<2>(&value_); }
    bool isMediaLoad() const { return value_.index() == 2; }

    MediaSessionID mediaSessionID() const;
    // Present only for a position operation that carries an attempt; the other two cases yield
    // nothing.
    std::optional<Uuid> captureAttemptID() const;

    bool operator==(const CausalFramePublicationProvenance&) const = default;

private:
    explicit CausalFramePublicationProvenance(Value value)
        : value_(std::move(value))
    {
    }

    Value value_;
};

} // namespace orvan
