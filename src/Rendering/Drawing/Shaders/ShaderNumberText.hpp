#pragma once

#include <string>

namespace orvan {

// A double as GLSL source text: the shortest decimal form that reads back
// as the same double, always with a decimal point (203 as "203.0"), so the
// legacy compilers take it as a float literal.
std::string shaderNumberText(double value);

} // namespace orvan
