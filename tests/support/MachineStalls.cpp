/*
 * Each probe thread records into a preallocated array of its own, so noting a stall takes no lock
 * and no allocation, and stop() joins the threads before it merges the arrays by start time.
 */
#include "MachineStalls.h"

#include <algorithm>
#include <chrono>
#include <pthread.h>
#include <sched.h>
#include <time.h>

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// `probes_` gets its full size here and is never resized, since the threads hold references into
// it.
MachineStalls::MachineStalls(const std::vector<int>& cpus) : probes_(cpus.size()) {
    for (std::size_t i = 0; i < cpus.size(); ++i) {
        threads_.emplace_back([this, cpu = cpus[i], &probe = probes_[i]] {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(cpu, &set);
            const sched_param param{50};
            // Either failure only clears the flag; the probe still runs, but its delays may then
            // be due to other threads here.
            if (pthread_setaffinity_np(pthread_self(), sizeof set, &set) != 0 ||
                pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0)
                realtime_ = false;
            while (running_.load(std::memory_order_relaxed)) {
                const double asleep = steadySeconds();
                const timespec ms{0, 1000000};
                nanosleep(&ms, nullptr);
                // A sleep that took 7.5 ms is 6.5 ms late and is kept; one of 5.5 ms is 4.5 ms
                // late and is not.
                const double late = (steadySeconds() - asleep) * 1e3 - 1;
                const std::size_t n = probe.count.load(std::memory_order_relaxed);
                // Once the array is full, further stalls are dropped.
                if (late >= kStallMs && n < probe.stalls.size()) {
                    probe.stalls[n] = {asleep + 1e-3, late};
                    probe.count.store(n + 1, std::memory_order_release);
                }
            }
        });
    }
}

std::vector<MachineStalls::Stall> MachineStalls::stop() {
    running_ = false;
    for (std::thread& t : threads_)
        t.join();
    threads_.clear();
    std::vector<Stall> all;
    for (const Probe& p : probes_)
        all.insert(all.end(), p.stalls.begin(), p.stalls.begin() + std::ptrdiff_t(p.count.load()));
    // Each probe's stalls are in order already, but those of different processors interleave.
    std::sort(all.begin(), all.end(), [](const Stall& a, const Stall& b) { return a.start < b.start; });
    return all;
}

std::vector<int> allowedCpus() {
    cpu_set_t set;
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set))
                cpus.push_back(cpu);
    return cpus;
}
