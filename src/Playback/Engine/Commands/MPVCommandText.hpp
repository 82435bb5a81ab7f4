#pragma once

#include <string>
#include <vector>

namespace orvan::MPVCommandText {

// The arguments joined with single spaces.
std::string joined(const std::vector<std::string>& arguments);

} // namespace orvan::MPVCommandText
