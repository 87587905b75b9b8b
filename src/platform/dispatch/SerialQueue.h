#pragma once
// A named serial work queue on one thread of its own. Qt-free, so the engine can use it.

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>

class SerialQueue {
public:
    using Work = std::function<void()>;

    // A wake-up that real-time threads can raise without locking or allocating:
    // its handler runs once on the queue for any number of raises before it runs.
    class Signal {
    public:
        explicit Signal(Work handler) : handler_(std::move(handler)) {}
    private:
        friend class SerialQueue;
        Work handler_;
        std::atomic<bool> raised_{false};
    };

    // maxPending = 0: unbounded; otherwise async() refuses work beyond that many waiting items.
    explicit SerialQueue(std::string label, std::size_t maxPending = 0);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }

    // Queues work in FIFO order; false (and the work is dropped) when full or shut down.
    bool async(Work work);
    // Runs work on the queue and waits for it (the bound does not apply); inline when already on the queue.
    void sync(const Work& work);

    // Signals must be attached before they are raised and detached before they die.
    void attach(Signal& signal);
    void detach(Signal& signal);
    // Lock-free and allocation-free; safe from any thread.
    void raise(Signal& signal);

    bool isCurrent() const { return std::this_thread::get_id() == worker_.get_id(); }
    std::size_t pending() const;

    // Drops waiting work, lets the running item finish and joins the thread. Idempotent;
    // called from the queue's own work it returns at once and the destructor joins.
    void shutdown();

private:
    bool enqueue(Work work, bool bounded);
    void run();

    static constexpr int maxSignals = 8;
    std::string label_;
    std::size_t maxPending_;
    mutable std::mutex mutex_;
    std::deque<Work> work_;
    std::atomic<Signal*> signals_[maxSignals] = {};
    std::counting_semaphore<> wake_{0};
    std::atomic<bool> stopping_{false};
    std::thread worker_;  // last: starts once everything above exists
};
