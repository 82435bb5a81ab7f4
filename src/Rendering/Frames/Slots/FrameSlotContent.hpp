#pragma once

#include "Playback/MainView/Provenance/FramePublicationOrigin.hpp"
#include "Playback/MainView/Provenance/FramePublicationUpdate.hpp"

#include <cstdint>
#include <optional>
#include <variant>

namespace orvan {

// What a frame slot holds: a publication, nothing useful, or a picture being
// rendered by the render queue.
class FrameSlotContent final {
public:
    struct Published {
        std::uint64_t serial = 0;
        FramePublicationOrigin origin {};
        FramePublicationUpdate update = FramePublicationUpdate::unavailable;
        bool operator==(const Published&) const = default;
    };
    struct Vacant {
        bool operator==(const Vacant&) const = default;
    };
    struct Writing {
        bool operator==(const Writing&) const = default;
    };
    using Value = std::variant<Vacant, Writing, Published>;

    FrameSlotContent() = default;
    static FrameSlotContent vacant() { return {}; }
    static FrameSlotContent writing() { return FrameSlotContent(Value(Writing {})); }
    static FrameSlotContent published(std::uint64_t serial, FramePublicationOrigin origin = {},
        FramePublicationUpdate update = FramePublicationUpdate::unavailable)
    {
        return FrameSlotContent(Value(Published { serial, std::move(origin), update }));
    }

    const Value& value() const { return value_; }
    bool isVacant() const { return std::holds_alternative<Vacant>(value_); }
    bool isWriting() const { return std::holds_alternative<Writing>(value_); }
    const Published* publication() const { return std::get_if<Published>(&value_); }

    std::optional<std::uint64_t> serial() const;
    std::optional<FramePublicationOrigin> origin() const;
    std::optional<FramePublicationUpdate> update() const;
    bool contains(std::uint64_t serial) const;
    // Turns any content into writing; false when it already was, so two
    // writers can never share a slot.
    bool beginWriting();

    bool operator==(const FrameSlotContent&) const = default;

private:
    explicit FrameSlotContent(Value value)
        : value_(std::move(value))
    {
    }

    Value value_ {};
};

} // namespace orvan
