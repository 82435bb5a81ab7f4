#pragma once

#include <limits>

namespace orvan::test {

// The non-numbers tests feed in, defined once: the files of a test binary
// compile together in batches, where a constant of the same name in each
// file's anonymous namespace would clash. A file takes them with
// `using test::nan;`.
inline constexpr double nan = std::numeric_limits<double>::quiet_NaN();
inline constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace orvan::test
