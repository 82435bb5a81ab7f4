/*
 * Sizes and shows a widget, then turns the main loop, because exposure arrives as an event it must
 * deliver.
 */
#include "ToolMainLoop.hpp"

#include <QWidget>
#include <QWindow>

namespace orvan::tools {

bool showExposed(QWidget& widget, int width, int height, double seconds)
{
    widget.resize(width, height);
    widget.show();
    return runMainLoopUntil([&] { return widget.windowHandle() && widget.windowHandle()->isExposed(); }, seconds);
}

} // namespace orvan::tools
