#pragma once
// A busy machine for the road: this process held to a set of processors, and processes that keep
// those processors busy at normal priority.

#include <string>
#include <sys/types.h>
#include <vector>

// "0,1", "0-2,5": the processors listed; empty when the list does not parse.
std::vector<int> parseCpuList(const std::string& list);

// Holds every thread of this process (and what it starts later) to the processors; false when
// the system refuses.
bool holdToCpus(const std::vector<int>& cpus);

// Processes that keep processors busy at normal priority until destroyed (they also end by
// themselves soon after this process is gone).
class BusyLoad {
public:
    // `count` processes that spin on the processors this process may use.
    explicit BusyLoad(int count);
    // Every one of `cpus` busy, with system-time work beside: a spinning process on each, half as
    // many that start a program in a loop (fork and exec), and one that writes a file in memory
    // over and over.
    explicit BusyLoad(const std::vector<int>& cpus);
    ~BusyLoad();
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;
    int running() const { return static_cast<int>(pids_.size()); }

private:
    // A shell that runs `body` over and over while this process lives, on `cpus` (empty: where
    // this process may run).
    void spawn(const std::string& body, const std::vector<int>& cpus = {});

    std::vector<pid_t> pids_;
    std::string folder_;  // of the file written, when there is one
};
