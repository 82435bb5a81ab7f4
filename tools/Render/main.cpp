// orvan-render: the whole rendering path outside the player, for looking at
// what reaches the screen.
#include "RenderSession.hpp"

#include <QApplication>
#include <QCoreApplication>

#include <clocale>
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
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    // The engine refuses to start under locales whose decimal point is not '.'.
    std::setlocale(LC_NUMERIC, "C");
    return static_cast<int>(orvan::tools::runRenderSession(*options));
}
