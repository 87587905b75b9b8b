#include "WorkerPool.h"

#include <algorithm>
#include <chrono>
#include <immintrin.h>
#include <pthread.h>
#include <string>

namespace nn {

namespace {
thread_local WorkerPool* currentPool = nullptr;
std::atomic<void (*)()> workerProbe{nullptr};
// How long a worker keeps polling for the next run before it sleeps.
constexpr auto kSpinTime = std::chrono::microseconds(300);
}  // namespace

WorkerPool::WorkerPool(int threads) {
    const int workers = std::max(threads, 1) - 1;
    workers_.reserve(static_cast<size_t>(workers));
    for (int i = 0; i < workers; ++i)
        workers_.emplace_back([this, i] {
            const std::string name = "zv-engine-" + std::to_string(i + 1);  // seen by benchmarks
            pthread_setname_np(pthread_self(), name.c_str());
            workerLoop();
        });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stop_.store(true);
    }
    wake_.notify_all();
    for (auto& worker : workers_) worker.join();
}

int WorkerPool::clampThreads(int requested) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return std::clamp(requested, 1, std::max(1, cores - 1));
}

int WorkerPool::defaultThreads() { return clampThreads(4); }

WorkerPool* WorkerPool::current() { return currentPool; }

void WorkerPool::setWorkerProbe(void (*probe)()) { workerProbe.store(probe); }

WorkerPool::Scope::Scope(WorkerPool* pool) : previous_(currentPool) { currentPool = pool; }

WorkerPool::Scope::~Scope() { currentPool = previous_; }

void WorkerPool::runTasks(int tasks, void (*task)(void*, int), void* context) {
    if (tasks <= 0) return;
    if (workers_.empty() || tasks == 1) {
        for (int i = 0; i < tasks; ++i) task(context, i);
        return;
    }
    // A claim still holding the previous job's ticket must fail before the fields change.
    const uint32_t generation = generation_.load(std::memory_order_relaxed) + 1;
    ticket_.store(static_cast<uint64_t>(generation) << 32 | 0xFFFFFFFFu, std::memory_order_seq_cst);
    task_.store(task, std::memory_order_relaxed);
    context_.store(context, std::memory_order_relaxed);
    tasks_.store(tasks, std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
    ticket_.store(static_cast<uint64_t>(generation) << 32, std::memory_order_release);
    generation_.store(generation, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) > 0) {
        std::lock_guard lock(mutex_);
        wake_.notify_all();
    }
    claimTasks(generation, false);
    // A worker holding the last task may have been preempted: poll briefly, then give way.
    for (int spins = 0; done_.load(std::memory_order_acquire) < tasks; ++spins) {
        if (spins < 4096)
            _mm_pause();
        else
            std::this_thread::yield();
    }
}

void WorkerPool::claimTasks(uint32_t generation, bool worker) {
    uint64_t ticket = ticket_.load(std::memory_order_acquire);
    for (;;) {
        if (static_cast<uint32_t>(ticket >> 32) != generation) return;
        // The job is live while one of its tasks is unclaimed, so its fields are stable after the claim.
        const int index = static_cast<int>(ticket & 0xFFFFFFFFu);
        if (index >= tasks_.load(std::memory_order_relaxed)) return;
        if (!ticket_.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel, std::memory_order_acquire))
            continue;
        if (auto* probe = worker ? workerProbe.load(std::memory_order_relaxed) : nullptr) probe();
        task_.load(std::memory_order_relaxed)(context_.load(std::memory_order_relaxed), index);
        done_.fetch_add(1, std::memory_order_release);
        ticket = ticket_.load(std::memory_order_acquire);
    }
}

void WorkerPool::expectRuns(std::chrono::microseconds limit) {
    if (workers_.empty()) return;
    const auto until = std::chrono::steady_clock::now() + limit;
    pollUntil_.store(until.time_since_epoch().count(), std::memory_order_relaxed);
    alerts_.fetch_add(1, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) > 0) {
        std::lock_guard lock(mutex_);
        wake_.notify_all();
    }
}

void WorkerPool::rest() { pollUntil_.store(0, std::memory_order_relaxed); }

void WorkerPool::workerLoop() {
    using Clock = std::chrono::steady_clock;
    uint32_t seen = 0;
    for (;;) {
        // Poll for a while after each run, and while runs are expected; then sleep until a run,
        // an expectation or the shutdown wakes this worker.
        uint32_t alerts = alerts_.load(std::memory_order_seq_cst);
        auto polledEnough = [this, until = Clock::now() + kSpinTime] {
            const auto now = Clock::now();
            return now > until && now.time_since_epoch().count() > pollUntil_.load(std::memory_order_relaxed);
        };
        uint32_t generation = generation_.load(std::memory_order_acquire);
        for (int spins = 0; generation == seen && !stop_.load(std::memory_order_relaxed); ++spins) {
            _mm_pause();
            if (spins % 64 == 63 && polledEnough()) {
                std::unique_lock lock(mutex_);
                sleepers_.fetch_add(1, std::memory_order_seq_cst);
                wake_.wait(lock, [&] {
                    return stop_.load() || generation_.load(std::memory_order_seq_cst) != seen ||
                           alerts_.load(std::memory_order_seq_cst) != alerts;
                });
                sleepers_.fetch_sub(1, std::memory_order_relaxed);
                alerts = alerts_.load(std::memory_order_seq_cst);
            }
            generation = generation_.load(std::memory_order_acquire);
        }
        if (stop_.load()) return;
        seen = generation;
        claimTasks(generation, true);
    }
}

}  // namespace nn
