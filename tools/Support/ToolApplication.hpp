#pragma once

#include <functional>

namespace orvan::tools {

// Runs a tool's work inside a widgets application set up as the program's:
// OpenGL contexts shared between views, and numbers in the C locale, which
// the engine needs to start.
int runToolApplication(int& argc, char** argv, const std::function<int()>& work);

} // namespace orvan::tools
