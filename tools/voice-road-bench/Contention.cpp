/*
 * Pins this process to chosen processors and keeps processors busy with child shells. BusyLoad's
 * constructors decide which loops run and hand each to spawn, which notes the process started; the
 * destructor works from those notes to kill and reap them, then clears the folder in shared
 * memory.
 */
#include "Contention.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sched.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

std::vector<int> parseCpuList(const std::string& list) {
    std::vector<int> cpus;
    std::stringstream parts(list);
    for (std::string part; std::getline(parts, part, ',');) {
        const auto dash = part.find('-');
        char* end = nullptr;
        const long first = std::strtol(part.c_str(), &end, 10);
        // When strtol finds no digits it leaves `end` at the start, so an empty part, as in
        // "0,,1", refuses the whole list.
        if (end == part.c_str() || first < 0)
            return {};
        long last = first;
        if (dash != std::string::npos) {
            const char* from = part.c_str() + dash + 1;
            last = std::strtol(from, &end, 10);
            if (end == from || last < first)
                return {};
        } else if (*end != '\0') {
            return {};
        }
        // The bound keeps each number within what a cpu_set_t can hold, since CPU_SET is later
        // called with it.
        for (long cpu = first; cpu <= last && cpu < CPU_SETSIZE; ++cpu)
            cpus.push_back(static_cast<int>(cpu));
    }
    return cpus;
}

bool holdToCpus(const std::vector<int>& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus)
        CPU_SET(cpu, &set);
    // An empty list can only give false.
    bool ok = !cpus.empty();
    if (DIR* dir = opendir("/proc/self/task")) {
        // Linux keeps affinity per thread, hence the walk over the tasks. The call stands before
        // `&& ok` so that one refusal does not spare the remaining threads.
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                ok = sched_setaffinity(std::atoi(entry->d_name), sizeof set, &set) == 0 && ok;
        closedir(dir);
    }
    return ok;
}

namespace {
const std::string kSpin = "i=0; while [ $i -lt 20000 ]; do i=$((i+1)); done";
}

BusyLoad::BusyLoad(int count) {
    for (int i = 0; i < count; ++i)
        spawn(kSpin);
}

BusyLoad::BusyLoad(const std::vector<int>& cpus) {
    char folder[] = "/dev/shm/road-load.XXXXXX";
    if (mkdtemp(folder))
        folder_ = folder;
    // Four processors get four spinners, two loops of /bin/true and, if the folder was made, one
    // writer: seven shells.
    for (std::size_t i = 0; i < cpus.size(); ++i)
        spawn(kSpin, cpus);
    for (std::size_t i = 0; i < cpus.size() / 2; ++i)
        spawn("/bin/true", cpus);
    if (!folder_.empty())
        spawn("dd if=/dev/zero of=" + folder_ + "/copy bs=1M count=16 2>/dev/null", cpus);
}

void BusyLoad::spawn(const std::string& body, const std::vector<int>& cpus) {
    // Checks now and then that this process still runs. Spawned without copying this process's
    // page tables (see the stall of the benchmark), in a process group of its own that ends with it.
    std::string script = "while kill -0 " + std::to_string(getpid()) + " 2>/dev/null; do " + body + "; done";
    char sh[] = "sh", dashC[] = "-c";
    char* argv[] = {sh, dashC, script.data(), nullptr};
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 gives the shell a new group numbered by its own pid, so the destructor's kill of
    // -pid also reaches the programs it started.
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = 0;
    const bool spawned = posix_spawnp(&pid, "sh", nullptr, &attr, argv, environ) == 0;
    posix_spawnattr_destroy(&attr);
    if (!spawned)
        return;
    pids_.push_back(pid);
    if (cpus.empty())
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus)
        CPU_SET(cpu, &set);
    // Set from outside once the shell exists; the programs it starts afterwards inherit the mask.
    sched_setaffinity(pid, sizeof set, &set);
}

BusyLoad::~BusyLoad() {
    for (pid_t pid : pids_)
        kill(-pid, SIGKILL);
    for (pid_t pid : pids_)
        waitpid(pid, nullptr, 0);
    if (!folder_.empty()) {
        // rmdir removes only an empty folder, so the file goes first.
        std::remove((folder_ + "/copy").c_str());
        rmdir(folder_.c_str());
    }
}
