/*
 * Records the cause of a published frame as one of four cases, each with the payload that
 * identifies it. Factories create the value and get or capture read it back, while kind,
 * mediaSessionID and movementToken reduce it to what callers can use without switching on the
 * case. The value is not changed through any member function other than assignment, so an origin
 * can be stored and compared as a whole.
 */
#pragma once

#include "Playback/MainView/FramePresentationHoldOwner.hpp"
#include "Playback/MainView/Provenance/CausalFrameCapture.hpp"
#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Playback/Model/Identities/TransportOperationToken.hpp"

#include <optional>
#include <string_view>
#include <variant>

namespace orvan {

// Where a published frame came from. Equal when the same case with equal
// payloads; a default origin is unattributed.
class FramePublicationOrigin final {
public:
    struct MovementSessionObservation {
        TransportOperationToken token;
        bool operator==(const MovementSessionObservation&) const = default;
    };
    // Holds the whole capture, provenance and evidence together, so two origins of this case are
    // equal only when both parts are.
    struct DecoderBoundaryCapture {
        CausalFrameCapture capture;
        bool operator==(const DecoderBoundaryCapture&) const = default;
    };
    struct CachedScrubPreview {
        FramePresentationHoldOwner owner;
        bool operator==(const CachedScrubPreview&) const = default;
    };
    struct Unattributed {
        bool operator==(const Unattributed&) const = default;
    };
    using Value = std::variant<MovementSessionObservation, DecoderBoundaryCapture, CachedScrubPreview, Unattributed>;

    FramePublicationOrigin()
        : value_(Unattributed {})
    {
    }
    static FramePublicationOrigin movementSessionObservation(const TransportOperationToken& token)
    {
        return FramePublicationOrigin(Value(MovementSessionObservation { token }));
    }
    static FramePublicationOrigin decoderBoundaryCapture(const CausalFrameCapture& capture)
    {
        return FramePublicationOrigin(Value(DecoderBoundaryCapture { capture }));
    }
    static FramePublicationOrigin cachedScrubPreview(const FramePresentationHoldOwner& owner)
    {
        return FramePublicationOrigin(Value(CachedScrubPreview { owner }));
    }
    static FramePublicationOrigin unattributed() { return {}; }

    const Value& value() const { return value_; }
    // Null unless the held case is exactly the named type. The pointer refers into this origin, so
    // it must not outlive it or be kept across an assignment.
    template <class Case>
    const Case* get() const
    {
        return std::get_if<Case>(&value_);
    }
    // Unwraps the boundary case down to its payload, which spares callers the inner struct; null
    // for the other three cases.
    const CausalFrameCapture* capture() const
    {
        const auto* boundary = get<DecoderBoundaryCapture>();
        return boundary ? &boundary->capture : nullptr;
    }
    bool isDecoderBoundaryCapture() const { return capture() != nullptr; }

    // "movement-session-observation", "media-load-capture",
    // "native-frame-step-capture", "seek-boundary-capture",
    // "cached-scrub-preview" or "unattributed".
    std::string_view kind() const;
    // Absent for an unattributed frame, and for a cached preview whose owner has no decoded
    // preview identity.
    std::optional<MediaSessionID> mediaSessionID() const;
    std::optional<TransportOperationToken> movementToken() const;

    bool operator==(const FramePublicationOrigin&) const = default;

private:
    explicit FramePublicationOrigin(Value value)
        : value_(std::move(value))
    {
    }

    Value value_;
};

} // namespace orvan
