#include "Contention.h"

#include <csignal>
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
    bool ok = !cpus.empty();
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                ok = sched_setaffinity(std::atoi(entry->d_name), sizeof set, &set) == 0 && ok;
        closedir(dir);
    }
    return ok;
}

BusyLoad::BusyLoad(int count) {
    // Arithmetic in a shell loop, checking now and then that this process still runs. Spawned
    // without copying this process's page tables (see the stall of the benchmark).
    const std::string script = "while kill -0 " + std::to_string(getpid()) +
                               " 2>/dev/null; do i=0; while [ $i -lt 20000 ]; do i=$((i+1)); done; done";
    for (int i = 0; i < count; ++i) {
        char sh[] = "sh", dashC[] = "-c";
        std::string text = script;
        char* argv[] = {sh, dashC, text.data(), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "sh", nullptr, nullptr, argv, environ) == 0)
            pids_.push_back(pid);
    }
}

BusyLoad::~BusyLoad() {
    for (pid_t pid : pids_)
        kill(pid, SIGKILL);
    for (pid_t pid : pids_)
        waitpid(pid, nullptr, 0);
}
