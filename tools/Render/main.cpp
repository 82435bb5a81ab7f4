// orvan-render: the whole rendering path outside the player, for looking at
// what reaches the screen.
#include "RenderSession.hpp"

#include "ToolApplication.hpp"

#include <iostream>

int main(int argc, char** argv)
{
    std::string error;
    const auto options = orvan::tools::RenderOptions::parse(argc, argv, error);
    if (!options && error == "help") {
        std::cout << orvan::tools::RenderOptions::usage();
        return 0;
    }
    if (!options) {
        std::cerr << "orvan-render: " << error << "\n"
                  << orvan::tools::RenderOptions::usage();
        return static_cast<int>(orvan::tools::RenderExit::usage);
    }
    return orvan::tools::runToolApplication(
        argc, argv, [&] { return static_cast<int>(orvan::tools::runRenderSession(*options)); });
}
