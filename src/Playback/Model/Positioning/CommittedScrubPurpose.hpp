#pragma once

#include <cstdint>
#include <optional>

namespace orvan {

// Why a scrub was committed. A default purpose is an ordinary position.
class CommittedScrubPurpose {
public:
    enum class Kind {
        // A percentage seek for a digit key; its settled position is
        // remembered for that digit.
        percentage,
        position,
        gesture,
    };

    constexpr CommittedScrubPurpose() = default;

    static constexpr CommittedScrubPurpose percentage(std::int64_t digit)
    {
        return CommittedScrubPurpose(Kind::percentage, digit);
    }
    static constexpr CommittedScrubPurpose position() { return CommittedScrubPurpose(Kind::position, {}); }
    static constexpr CommittedScrubPurpose gesture() { return CommittedScrubPurpose(Kind::gesture, {}); }

    constexpr Kind kind() const { return kind_; }
    // The digit of a percentage purpose; absent for the others.
    constexpr std::optional<std::int64_t> digit() const { return digit_; }

    constexpr bool operator==(const CommittedScrubPurpose&) const = default;

private:
    constexpr CommittedScrubPurpose(Kind kind, std::optional<std::int64_t> digit)
        : kind_(kind)
        , digit_(digit)
    {
    }

    Kind kind_ = Kind::position;
    std::optional<std::int64_t> digit_;
};

} // namespace orvan
