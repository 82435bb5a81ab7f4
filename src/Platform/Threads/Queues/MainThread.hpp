#pragma once

#include <functional>

namespace orvan::MainThread {

// Queues the task onto Qt's event loop on the main thread; it runs on a later
// turn of the loop, also when posted from the main thread itself. Without an
// application object the task is dropped.
void post(std::function<void()> task);

bool isCurrent();

} // namespace orvan::MainThread
