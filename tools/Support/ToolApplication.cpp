#include "ToolApplication.hpp"

#include <QApplication>
#include <QCoreApplication>

#include <clocale>

namespace orvan::tools {

int runToolApplication(int& argc, char** argv, const std::function<int()>& work)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    // The engine refuses to start under locales whose decimal point is not '.'.
    std::setlocale(LC_NUMERIC, "C");
    return work();
}

} // namespace orvan::tools
