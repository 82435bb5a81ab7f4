/*
 * Formats doubles and unsigned integers as text, leaving the form of a double to DecimalText.
 */
#include "Diagnostics/Analysis/PlaybackTraceNumberText.hpp"

#include "Shared/DecimalText.hpp"

namespace orvan::PlaybackTraceNumberText {

std::string decimal(double value)
{
    return DecimalText::shortest(value);
}

std::string decimal(std::uint64_t value)
{
    return std::to_string(value);
}

} // namespace orvan::PlaybackTraceNumberText
