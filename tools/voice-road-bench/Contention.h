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

// `count` processes that spin at normal priority on the processors this process may use, until
// destroyed (they also end by themselves soon after this process is gone).
class BusyLoad {
public:
    explicit BusyLoad(int count);
    ~BusyLoad();
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;
    int running() const { return static_cast<int>(pids_.size()); }

private:
    std::vector<pid_t> pids_;
};
