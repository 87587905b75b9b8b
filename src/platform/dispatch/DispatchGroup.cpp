/*
 * Counts entries under a mutex and holds callbacks until the leave() that brings the count to
 * zero, which then hands them to MainQueue outside the lock.
 */
#include "DispatchGroup.h"

#include "MainQueue.h"

#include <mutex>
#include <vector>

struct DispatchGroup::State {
    std::mutex mutex;
    int count = 0;
    std::vector<std::function<void()>> waiting;
};

DispatchGroup::DispatchGroup() : state_(std::make_shared<State>()) {}

void DispatchGroup::enter() {
    std::lock_guard lock(state_->mutex);
    ++state_->count;
}

void DispatchGroup::leave() {
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock(state_->mutex);
        // From 2 the count drops to 1 and this returns; from 1 it falls through. An unmatched
        // leave() at 0 changes nothing.
        if (state_->count == 0 || --state_->count > 0)
            return;
        ready.swap(state_->waiting);
    }
    for (auto& work : ready)
        MainQueue::async(std::move(work));
}

void DispatchGroup::notify(std::function<void()> work) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->count > 0) {
            state_->waiting.push_back(std::move(work));
            return;
        }
    }
    MainQueue::async(std::move(work));
}
