#include "ToolMainLoop.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

namespace orvan::tools {

bool runMainLoopUntil(const std::function<bool()>& condition, double seconds, const std::function<void()>& eachTurn)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > seconds * 1000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (eachTurn)
            eachTurn();
    }
    return true;
}

bool showExposed(QWidget& widget, int width, int height, double seconds)
{
    widget.resize(width, height);
    widget.show();
    return runMainLoopUntil([&] { return widget.windowHandle() && widget.windowHandle()->isExposed(); }, seconds);
}

} // namespace orvan::tools
