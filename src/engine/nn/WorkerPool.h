#pragma once
// A persistent pool of engine threads. run() hands out numbered tasks to the workers and to the
// calling thread and returns when all are done; no thread is started per call. Between runs the
// workers spin briefly (products follow each other closely within a chunk), or for as long as runs
// are expected, then sleep until the next run, so an idle pool takes no CPU. Tasks must not call
// run() themselves.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace nn {

class WorkerPool {
public:
    // threads counts the calling thread: threads - 1 workers are started (none for 1).
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int threads() const { return static_cast<int>(workers_.size()) + 1; }

    // Calls task(i) once for each i in [0, tasks), spread over the pool, and waits for all.
    template <class Task>
    void run(int tasks, Task&& task) {
        runTasks(tasks, [](void* context, int i) { (*static_cast<std::remove_reference_t<Task>*>(context))(i); }, &task);
    }
    void runTasks(int tasks, void (*task)(void*, int), void* context);

    // Runs are coming soon: sleeping workers wake now and poll until rest(), or for `limit` at
    // most, so those runs need not wait for processors coming back from a long idle.
    void expectRuns(std::chrono::microseconds limit);
    // No more runs are expected: workers sleep once their last run is a moment past.
    void rest();

    // The default count: up to 4, never more than the processor's cores minus one (at least 1).
    static int defaultThreads();
    // Clamps a requested count to [1, cores - 1] (1 on a single core).
    static int clampThreads(int requested);

    // Tests: called on a worker thread just before each task it takes (null: nothing), so a test
    // can hold a job while it is split over the pool.
    static void setWorkerProbe(void (*probe)());

    // The pool products on this thread are split over, while a Scope lives (null: no splitting).
    static WorkerPool* current();
    class Scope {
    public:
        explicit Scope(WorkerPool* pool);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        WorkerPool* previous_;
    };

private:
    void workerLoop();
    // Claims and runs tasks of the job numbered generation until none is left.
    void claimTasks(uint32_t generation, bool worker);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<bool> stop_{false};
    std::atomic<int> sleepers_{0};
    std::atomic<uint32_t> alerts_{0};
    std::atomic<int64_t> pollUntil_{0};  // steady-clock ticks since its epoch; 0: none expected
    // Workers poll the generation while claims and completions are counted: each on a cache line
    // of its own, so a claim does not make every polling worker fetch the line again.
    alignas(64) std::atomic<uint32_t> generation_{0};
    // (generation << 32) | next task index of the current job.
    alignas(64) std::atomic<uint64_t> ticket_{0};
    alignas(64) std::atomic<int> done_{0};
    // The current job; atomic because a stale claim may read them while the next job is set up.
    alignas(64) std::atomic<void (*)(void*, int)> task_{nullptr};
    std::atomic<void*> context_{nullptr};
    std::atomic<int> tasks_{0};
};

}  // namespace nn
