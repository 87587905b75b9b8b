#pragma once
// A persistent pool of engine threads. runRanges() hands out ranges of a job's items to the
// workers and to the calling thread and returns when all are done; no thread is started per call.
// Items nobody has claimed yet are taken by whoever is free, so a worker slow to wake costs the
// caller only the items it does itself; each claim takes a share of what is left, so the last
// claims are small and the threads run out of work together. Between runs the workers poll a
// bounded number of times (products follow each other closely within a chunk), then sleep on a
// futex until the next run; the caller waits for the last range the same way. An idle pool takes
// no CPU. A job must not run the pool itself.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string_view>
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

    // A waiting thread polls at most this many times, a pause between polls (some tens of
    // microseconds), then sleeps on a futex.
    static constexpr int kSpinPolls = 2048;
    // The waits of this pool's threads so far: workers' for a run and the caller's for the last task.
    struct Waits {
        uint64_t count = 0;
        uint64_t polls = 0;   // made while spinning, at most kSpinPolls a wait
        uint64_t sleeps = 0;  // waits that went on past the polls, on the futex
    };
    Waits waits() const;

    // Calls fn(begin, end) on ranges that together cover [0, count) once, spread over the pool,
    // and waits for all. A claim takes 1 / threads of the items left, at least `grain` of them (or
    // all that are left): few claims a job, as each moves the ticket's cache line between
    // processors, which costs most between processors that share no cache.
    template <class Fn>
    void runRanges(int count, int grain, Fn&& fn) {
        runJob(count, grain, [](void* context, int begin, int end) { (*static_cast<std::remove_reference_t<Fn>*>(context))(begin, end); }, &fn);
    }
    // Calls task(i) once for each i in [0, tasks), spread over the pool, and waits for all.
    template <class Task>
    void run(int tasks, Task&& task) {
        runRanges(tasks, 1, [&task](int begin, int end) {
            for (int i = begin; i < end; ++i) task(i);
        });
    }
    void runJob(int count, int grain, void (*task)(void*, int, int), void* context);

    // No run is coming soon (a chunk is done): workers sleep at once instead of spinning first.
    void rest();

    // Processors this process may use: its CPU affinity, and a cgroup CPU quota where one is set
    // (rounded up). At least 1.
    static int availableCpus();
    // Processors a cgroup quota allows, from the text of cgroup v2's cpu.max ("max 100000",
    // "150000 100000") or v1's quota and period in microseconds; 0 when there is no limit.
    static int quotaCpus(std::string_view cpuMax);
    static int quotaCpus(long long quotaUs, long long periodUs);
    // The default count: two threads, which keep a chunk well inside the road's slack where one
    // alone does not on a busy machine; never more than availableCpus().
    static int defaultThreads();
    // Clamps a requested count to [1, availableCpus()].
    static int clampThreads(int requested);

    // Tests: called on a worker thread just before each range it takes (null: nothing), so a test
    // can hold a job while it is split over the pool.
    static void setWorkerProbe(void (*probe)());

    // The pool products on this thread are split over, while a Scope lives (null: no splitting).
    static WorkerPool* current();
    class Scope {
    public:
        // Products are split from `from` on; before it they run on this thread alone.
        explicit Scope(WorkerPool* pool, std::chrono::steady_clock::time_point from = {});
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        WorkerPool* previous_;
        std::chrono::steady_clock::time_point previousFrom_;
    };

private:
    void workerLoop();
    void countWait(int polls, bool slept);
    // Claims and runs ranges of the job numbered generation until none is left.
    void claimRanges(uint32_t generation, bool worker);

    std::vector<std::thread> workers_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> resting_{false};
    std::atomic<int> sleepers_{0};
    std::atomic<bool> callerSleeping_{false};
    // Workers poll the generation while claims and completions are counted: each on a cache line
    // of its own, so a claim does not make every polling worker fetch the line again. The
    // generation and the count of items done are also the futex words sleepers wait on.
    alignas(64) std::atomic<uint32_t> generation_{0};
    // (generation << 32) | next unclaimed item of the current job.
    alignas(64) std::atomic<uint64_t> ticket_{0};
    alignas(64) std::atomic<uint32_t> done_{0};
    // The current job; atomic because a stale claim may read them while the next job is set up.
    alignas(64) std::atomic<void (*)(void*, int, int)> task_{nullptr};
    std::atomic<void*> context_{nullptr};
    std::atomic<int> count_{0}, grain_{1};
    alignas(64) std::atomic<uint64_t> waitCount_{0}, waitPolls_{0}, waitSleeps_{0};
};

}  // namespace nn
