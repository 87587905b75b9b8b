/*
 * Posts work as queued events to the application object's thread; work that arrives before that
 * object exists waits in a list, which a startup function empties into the event queue.
 */
#include "MainQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <mutex>
#include <vector>

namespace {
std::mutex earlyMutex;
std::vector<std::function<void()>> earlyWork;  // posted before the application existed

void post(std::function<void()> work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

void flushEarlyWork() {
    std::vector<std::function<void()>> pending;
    {
        std::lock_guard lock(earlyMutex);
        pending.swap(earlyWork);
    }
    for (auto& work : pending)
        post(std::move(work));
}
}  // namespace

Q_COREAPP_STARTUP_FUNCTION(flushEarlyWork)

namespace MainQueue {
void async(std::function<void()> work) {
    {
        // The check and the push share one hold of the lock, so work that found no application is
        // in the list before the flush swaps it out.
        std::lock_guard lock(earlyMutex);
        if (!QCoreApplication::instance()) {
            earlyWork.push_back(std::move(work));
            return;
        }
    }
    post(std::move(work));
}

bool isMainThread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
}  // namespace MainQueue
