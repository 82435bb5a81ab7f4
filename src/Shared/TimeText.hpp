#pragma once

#include <string>

namespace orvan::TimeText {

// The texts of the control strip's time labels: "m:ss" under an hour,
// "h:mm:ss" from an hour on, whole seconds rounded down. A negative time reads
// as zero, and so does a time that is not a number at all.

std::string elapsed(double position);
std::string total(double duration);
// Preceded by the minus sign U+2212; never below "−0:00".
std::string remaining(double position, double duration);

} // namespace orvan::TimeText
