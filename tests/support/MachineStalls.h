#pragma once
// The machine's own stalls. One thread per processor, at a high real-time priority, sleeps 1 ms
// at a time and records each wake-up that came kStallMs or more late. Such a thread waits for
// nothing in this system and nothing here outranks it, so its stalls are the host's (a virtual
// machine whose processors the host preempts) or the kernel's, and every thread on that
// processor stood still as long.

#include <atomic>
#include <thread>
#include <vector>

class MachineStalls {
public:
    static constexpr double kStallMs = 5;
    struct Stall {
        double start;  // steady clock, seconds
        double ms;
    };

    // Probes `cpus` until stop().
    explicit MachineStalls(const std::vector<int>& cpus);
    ~MachineStalls() { stop(); }
    MachineStalls(const MachineStalls&) = delete;
    MachineStalls& operator=(const MachineStalls&) = delete;

    // Ends the probes; every stall they saw, in time order.
    std::vector<Stall> stop();
    bool realtime() const { return realtime_; }

private:
    struct Probe {
        std::vector<Stall> stalls = std::vector<Stall>(4096);
        std::atomic<std::size_t> count{0};
    };
    std::vector<Probe> probes_;
    std::vector<std::thread> threads_;
    std::atomic<bool> running_{true};
    std::atomic<bool> realtime_{true};
};

// The steady clock in seconds, on which the bench times stalls, gaps, faults and the restart.
double steadySeconds();

// The processors this process may run on now.
std::vector<int> allowedCpus();
