#pragma once
// The main queue: work run in FIFO order on the Qt event loop's thread.

#include <functional>

namespace MainQueue {
// Callable from any thread, also before the application object exists
// (such work runs once the event loop does).
void async(std::function<void()> work);
bool isMainThread();
}  // namespace MainQueue
