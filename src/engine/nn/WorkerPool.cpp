/*
 * Splits a job's items over a fixed set of threads by means of one atomic ticket. runJob sets the
 * job's fields, opens the ticket and moves generation_ on, which is what idle workers watch;
 * caller and workers then meet in claimRanges, which advances the ticket by compare-and-swap and
 * adds finished items to done_. The caller returns once done_ reaches the item count. The fields
 * hold one job at a time, so two threads must not be in runJob of the same pool together. The rest
 * works out how many processors the process may use and keeps a current pool per thread.
 */
#include "WorkerPool.h"

#include "ThreadPriority.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <immintrin.h>
#include <pthread.h>
#include <sched.h>
#include <string>

namespace nn {

namespace {
// Set by Scope for its own thread only: a task running on a worker sees null here unless it opens
// a Scope there.
thread_local WorkerPool* currentPool = nullptr;
thread_local std::chrono::steady_clock::time_point currentFrom;  // of currentPool; {}: at once
std::atomic<void (*)()> workerProbe{nullptr};
constexpr int kDefaultThreads = 2;

using Clock = std::chrono::steady_clock;

// Polls until `done` holds, pausing between polls, at most kSpinPolls times; the polls made.
template <class Done>
int spinFor(Done&& done) {
    int polls = 0;
    // The limit is tested before `done`, so a result of kSpinPolls does not tell whether `done`
    // holds; callers test it again. If it holds at entry the result is 0.
    for (; polls < WorkerPool::kSpinPolls && !done(); ++polls) _mm_pause();
    return polls;
}

int affinityCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    return static_cast<int>(std::thread::hardware_concurrency());  // a mask beyond 1,024 processors
}

std::string readLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    // A file that cannot be opened leaves the line empty, which the callers take as no limit.
    std::getline(file, line);
    return line;
}

// The tightest CPU quota of this process's cgroup and its ancestors (v2 cpu.max, or v1's cfs
// quota); 0 when none is set.
int cgroupCpus() {
    std::ifstream groups("/proc/self/cgroup");
    int tightest = 0;
    auto take = [&tightest](int cpus) {
        // 0 means no limit, so it must not replace a real quota as the smallest.
        if (cpus > 0 && (tightest == 0 || cpus < tightest)) tightest = cpus;
    };
    for (std::string line; std::getline(groups, line);) {
        // "hierarchy-id:controllers:path"; the unified hierarchy has id 0 and no controllers.
        const auto first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        // "0::/a/b" gives empty controllers and the path "/a/b"; "4:cpu,cpuacct:/a" gives
        // "cpu,cpuacct" and "/a".
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        const bool unified = line.compare(0, first, "0") == 0 && controllers.empty();
        // The added commas make this match a whole name: ",cpu,cpuacct," holds ",cpu," but
        // ",cpuset," does not.
        const bool cpuV1 = ("," + controllers + ",").find(",cpu,") != std::string::npos;
        if (!unified && !cpuV1) continue;
        // Goes up one directory a turn, as an ancestor's quota binds too: "/a/b", then "/a", then
        // "", which is the mount's root and ends the walk.
        for (;;) {
            if (unified) {
                take(WorkerPool::quotaCpus(readLine("/sys/fs/cgroup" + path + "/cpu.max")));
            } else {
                // The controller may be mounted under either name. If both lead to the same
                // directory, taking its quota twice changes nothing.
                for (const char* mount : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
                    const std::string dir = mount + path;
                    const std::string quota = readLine(dir + "/cpu.cfs_quota_us");
                    const std::string period = readLine(dir + "/cpu.cfs_period_us");
                    if (!quota.empty() && !period.empty())
                        take(WorkerPool::quotaCpus(std::atoll(quota.c_str()), std::atoll(period.c_str())));
                }
            }
            if (path.empty() || path == "/") break;
            path.erase(path.rfind('/'));
        }
    }
    return tightest;
}
}  // namespace

// The threads start in the body, when the atomics they poll already have their initial values.
// They read workers_ only after a run is published, so filling it here does not race with them.
WorkerPool::WorkerPool(int threads) {
    const int workers = std::max(threads, 1) - 1;
    workers_.reserve(static_cast<size_t>(workers));
    for (int i = 0; i < workers; ++i)
        workers_.emplace_back([this, i] {
            // Linux allows 15 characters in a thread name; the prefix takes 10, leaving 5 for the
            // number.
            const std::string name = "zv-engine-" + std::to_string(i + 1);  // seen by benchmarks
            pthread_setname_np(pthread_self(), name.c_str());
            ThreadPriority::promote(ThreadPriority::currentThreadId(), ThreadPriority::Role::Engine);
            workerLoop();
        });
}

// The stop flag is set before the generation moves, so a worker woken by the new generation finds
// it. The joins must end before the members go, as the workers use them to the last.
WorkerPool::~WorkerPool() {
    stop_.store(true, std::memory_order_seq_cst);
    generation_.fetch_add(1, std::memory_order_seq_cst);
    generation_.notify_all();
    for (auto& worker : workers_) worker.join();
}

// Rounds up: 150000 over 100000 is 249999 / 100000 = 2. A quota of -1, which is cgroup v1's way of
// saying none, gives 0.
int WorkerPool::quotaCpus(long long quotaUs, long long periodUs) {
    if (quotaUs <= 0 || periodUs <= 0) return 0;
    return static_cast<int>((quotaUs + periodUs - 1) / periodUs);
}

int WorkerPool::quotaCpus(std::string_view cpuMax) {
    const auto space = cpuMax.find(' ');
    if (space == std::string_view::npos) return 0;
    long long quota = 0, period = 0;
    const std::string_view q = cpuMax.substr(0, space), p = cpuMax.substr(space + 1);
    if (std::from_chars(q.data(), q.data() + q.size(), quota).ec != std::errc() ||
        std::from_chars(p.data(), p.data() + p.size(), period).ec != std::errc())
        return 0;  // "max": no limit
    return quotaCpus(quota, period);
}

int WorkerPool::availableCpus() {
    int cpus = affinityCpus();
    if (const int quota = cgroupCpus(); quota > 0) cpus = std::min(cpus, quota);
    // hardware_concurrency may return 0 when it cannot tell; the floor of 1 also keeps the range
    // in clampThreads valid.
    return std::max(1, cpus);
}

int WorkerPool::clampThreads(int requested) { return std::clamp(requested, 1, availableCpus()); }

int WorkerPool::defaultThreads() { return clampThreads(kDefaultThreads); }

WorkerPool* WorkerPool::current() {
    if (currentPool && currentFrom != Clock::time_point{}) {
        if (Clock::now() < currentFrom) return nullptr;
        currentFrom = {};  // split from now on, without reading the clock again
    }
    return currentPool;
}

void WorkerPool::setWorkerProbe(void (*probe)()) { workerProbe.store(probe); }

// The old values are saved before the body replaces them, so scopes nest. They must end in reverse
// order, on the thread that opened them.
WorkerPool::Scope::Scope(WorkerPool* pool, Clock::time_point from)
    : previous_(currentPool), previousFrom_(currentFrom) {
    currentPool = pool;
    currentFrom = from;
}

WorkerPool::Scope::~Scope() {
    currentPool = previous_;
    currentFrom = previousFrom_;
}

void WorkerPool::runJob(int count, int grain, void (*task)(void*, int, int), void* context) {
    if (count <= 0) return;
    // Runs on the caller alone: no generation moves, no worker wakes and no wait is counted.
    if (workers_.empty() || count <= grain) {
        task(context, 0, count);
        return;
    }
    // A claim still holding the previous job's ticket must fail before the fields change.
    const uint32_t generation = generation_.load(std::memory_order_relaxed) + 1;
    // When job 5 follows job 4 the upper half becomes 5, so a worker still claiming for 4 fails
    // the generation test or its compare-and-swap.
    ticket_.store(static_cast<uint64_t>(generation) << 32 | 0xFFFFFFFFu, std::memory_order_seq_cst);
    task_.store(task, std::memory_order_relaxed);
    context_.store(context, std::memory_order_relaxed);
    count_.store(count, std::memory_order_relaxed);
    grain_.store(std::max(grain, 1), std::memory_order_relaxed);
    // Must be zeroed before the ticket opens: a range finished ahead of the reset would be lost
    // from the sum and the caller would wait for ever.
    done_.store(0, std::memory_order_relaxed);
    resting_.store(false, std::memory_order_relaxed);
    // Opens the job at item 0. The release pairs with the acquire in claimRanges, so whoever
    // claims a range sees the fields stored above.
    ticket_.store(static_cast<uint64_t>(generation) << 32, std::memory_order_release);
    generation_.store(generation, std::memory_order_seq_cst);
    // The generation is stored before sleepers_ is read, while a worker raises sleepers_ before it
    // reads the generation again. One of the two must see the other, so no wake-up is missed, and
    // the call is saved when nobody sleeps.
    if (sleepers_.load(std::memory_order_seq_cst) > 0) generation_.notify_all();
    claimRanges(generation, false);
    // A worker holding the last range may have been preempted: spin briefly, then sleep until
    // the last completion wakes this thread.
    const auto finished = [&] { return done_.load(std::memory_order_acquire) >= static_cast<uint32_t>(count); };
    if (finished()) return;
    const int polls = spinFor(finished);
    const bool sleep = !finished();
    countWait(polls, sleep);
    if (!sleep) return;
    // The same pairing as for the workers: the flag goes up before done_ is read again, and a
    // finisher adds to done_ before it reads the flag. Each range finished meanwhile may wake the
    // caller, hence the loop.
    callerSleeping_.store(true, std::memory_order_seq_cst);
    for (uint32_t seen; (seen = done_.load(std::memory_order_seq_cst)) < static_cast<uint32_t>(count);)
        done_.wait(seen, std::memory_order_seq_cst);
    callerSleeping_.store(false, std::memory_order_relaxed);
}

void WorkerPool::countWait(int polls, bool slept) {
    waitCount_.fetch_add(1, std::memory_order_relaxed);
    waitPolls_.fetch_add(static_cast<uint64_t>(polls), std::memory_order_relaxed);
    if (slept) waitSleeps_.fetch_add(1, std::memory_order_relaxed);
}

WorkerPool::Waits WorkerPool::waits() const {
    return {waitCount_.load(std::memory_order_relaxed), waitPolls_.load(std::memory_order_relaxed),
            waitSleeps_.load(std::memory_order_relaxed)};
}

void WorkerPool::claimRanges(uint32_t generation, bool worker) {
    const int share = threads();
    uint64_t ticket = ticket_.load(std::memory_order_acquire);
    for (;;) {
        if (static_cast<uint32_t>(ticket >> 32) != generation) return;
        // The job is live while one of its items is unclaimed, so its fields are stable after the claim.
        const int begin = static_cast<int>(ticket & 0xFFFFFFFFu), count = count_.load(std::memory_order_relaxed);
        if (begin >= count) return;
        const int left = count - begin;
        // With 100 items, 4 threads and a grain of 1 the claims are 25, 19, 14, 11 and so on.
        const int size = std::min(left, std::max(grain_.load(std::memory_order_relaxed), (left + share - 1) / share));
        // A failed exchange loads the current ticket, so the next turn checks generation and range
        // afresh. The sum never passes count, so it cannot carry into the generation half.
        if (!ticket_.compare_exchange_weak(ticket, ticket + static_cast<uint64_t>(size), std::memory_order_acq_rel,
                                           std::memory_order_acquire))
            continue;
        if (auto* probe = worker ? workerProbe.load(std::memory_order_relaxed) : nullptr) probe();
        task_.load(std::memory_order_relaxed)(context_.load(std::memory_order_relaxed), begin, begin + size);
        // Added only after the task returns, which makes its writes visible to the caller. From
        // here on the caller may leave runJob, so the context must not be used again for this
        // range.
        done_.fetch_add(static_cast<uint32_t>(size), std::memory_order_seq_cst);
        if (callerSleeping_.load(std::memory_order_seq_cst)) done_.notify_one();
        ticket = ticket_.load(std::memory_order_acquire);
    }
}

// Only a hint: a worker that reads it late just polls a little longer. The next job shared with
// the workers clears it.
void WorkerPool::rest() { resting_.store(true, std::memory_order_relaxed); }

void WorkerPool::workerLoop() {
    // Equals the initial generation_, so a run published before this thread got going is still
    // noticed.
    uint32_t seen = 0;
    for (;;) {
        // Spin for the next run until the pool rests, then sleep until a run or the shutdown.
        const auto moved = [&] { return generation_.load(std::memory_order_acquire) != seen; };
        const int polls = spinFor([&] { return moved() || resting_.load(std::memory_order_relaxed); });
        const bool sleep = !moved();
        countWait(polls, sleep);
        if (sleep) {
            sleepers_.fetch_add(1, std::memory_order_seq_cst);
            while (generation_.load(std::memory_order_seq_cst) == seen) generation_.wait(seen, std::memory_order_seq_cst);
            sleepers_.fetch_sub(1, std::memory_order_relaxed);
        }
        // The run before the stop flag: read the other way round, a pool destroyed between the two
        // reads left its worker waiting for a run after the shutdown's own step, for ever.
        seen = generation_.load(std::memory_order_seq_cst);
        if (stop_.load(std::memory_order_seq_cst)) return;
        // If that job is already used up or replaced, this returns at once; a worker that missed
        // several runs joins only the latest.
        claimRanges(seen, true);
    }
}

}  // namespace nn
