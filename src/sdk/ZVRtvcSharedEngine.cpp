/*
 * Creates the shared engine once under a mutex and publishes its address in `instance`, which
 * `current()` and the fast path of `get()` read without locking.
 */
#include "ZVRtvcSharedEngine.h"

#include "MainQueue.h"

#include <atomic>
#include <mutex>

namespace {
std::atomic<ZorvaneEngine*> instance{nullptr};
std::mutex creationMutex;
std::unique_ptr<ZorvaneEngine> owned;
}  // namespace

namespace ZVRtvcSharedEngine {
ZorvaneEngine& get() {
    if (ZorvaneEngine* engine = instance.load(std::memory_order_acquire))
        return *engine;
    std::lock_guard lock(creationMutex);
    // A thread that waited for the mutex may find the engine already built, hence this second
    // check.
    if (!owned) {
        owned = std::make_unique<ZorvaneEngine>([](ZorvaneEngine::Task task) { MainQueue::async(std::move(task)); });
        instance.store(owned.get(), std::memory_order_release);
    }
    return *owned;
}

ZorvaneEngine* current() noexcept { return instance.load(std::memory_order_acquire); }

void replaceForTesting(std::unique_ptr<ZorvaneEngine> engine) {
    std::lock_guard lock(creationMutex);
    instance.store(engine.get(), std::memory_order_release);
    owned = std::move(engine);
}
}  // namespace ZVRtvcSharedEngine
