#include "SerialQueue.h"

#include <future>
#include <pthread.h>

SerialQueue::SerialQueue(std::string label, std::size_t maxPending)
    : label_(std::move(label)), maxPending_(maxPending), worker_([this] { run(); }) {}

SerialQueue::~SerialQueue() {
    shutdown();
    if (worker_.joinable())
        worker_.detach();  // destroyed by its own work: nothing may touch the queue afterwards
}

bool SerialQueue::async(Work work) { return enqueue(std::move(work), true); }

bool SerialQueue::enqueue(Work work, bool bounded) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || (bounded && maxPending_ != 0 && work_.size() >= maxPending_))
            return false;
        work_.push_back(std::move(work));
    }
    wake_.release();
    return true;
}

void SerialQueue::sync(const Work& work) {
    if (isCurrent()) {
        work();
        return;
    }
    // A task dropped by shutdown breaks its promise, which also ends the wait.
    auto task = std::make_shared<std::packaged_task<void()>>([&work] { work(); });
    auto done = task->get_future();
    if (enqueue([task] { (*task)(); }, false))
        done.wait();
}

void SerialQueue::attach(Signal& signal) {
    for (auto& slot : signals_) {
        Signal* expected = nullptr;
        if (slot.compare_exchange_strong(expected, &signal))
            return;
    }
    std::terminate();  // more signals than slots is a programming error
}

void SerialQueue::detach(Signal& signal) {
    auto detachNow = [&] {
        for (auto& slot : signals_) {
            Signal* expected = &signal;
            slot.compare_exchange_strong(expected, nullptr);
        }
    };
    // Detaching on the queue cannot race the handler; elsewhere wait until the worker is between items.
    if (isCurrent() || stopping_ || !worker_.joinable())
        detachNow();
    else
        sync(detachNow);
}

void SerialQueue::raise(Signal& signal) {
    if (!signal.raised_.exchange(true, std::memory_order_acq_rel))
        wake_.release();
}

std::size_t SerialQueue::pending() const {
    std::lock_guard lock(mutex_);
    return work_.size();
}

void SerialQueue::shutdown() {
    {
        std::lock_guard lock(mutex_);
        if (!stopping_.exchange(true))
            wake_.release();
        work_.clear();
    }
    // From its own work the loop ends after this item; the destructor joins.
    if (worker_.joinable() && !isCurrent())
        worker_.join();
}

void SerialQueue::run() {
    pthread_setname_np(pthread_self(), label_.substr(0, 15).c_str());
    for (;;) {
        wake_.acquire();
        if (stopping_)
            return;
        for (auto& slot : signals_) {
            Signal* signal = slot.load(std::memory_order_acquire);
            if (signal && signal->raised_.exchange(false, std::memory_order_acq_rel))
                signal->handler_();
        }
        Work next;
        {
            std::lock_guard lock(mutex_);
            if (work_.empty())
                continue;
            next = std::move(work_.front());
            work_.pop_front();
        }
        next();
    }
}
