#pragma once

#include <functional>

class QWidget;

namespace orvan::tools {

// Turns the main loop until the condition holds: true then, false once
// `seconds` of real time have passed first. `eachTurn` runs after every turn.
// A tool waits on what it watches, never in a plain sleep.
bool runMainLoopUntil(const std::function<bool()>& condition, double seconds,
    const std::function<void()>& eachTurn = {});

// Shows the widget at width × height and waits until its window is exposed.
bool showExposed(QWidget& widget, int width, int height, double seconds = 10);

} // namespace orvan::tools
