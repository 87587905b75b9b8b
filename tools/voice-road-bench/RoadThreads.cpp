/*
 * Finds the road's threads and reads their processor time and scheduling from the kernel's
 * per-thread files under /proc/self/task. roadThreads() gives each thread a role, and the
 * summaries then group by that role, reading the files afresh for each thread. Nothing is cached,
 * so a thread may end between being listed and being read; the readers then yield an empty name,
 * zero seconds or "gone" instead of failing.
 */
#include "RoadThreads.h"

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>

namespace {
std::string threadName(pid_t tid) {
    std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

std::vector<pid_t> allThreads() {
    std::vector<pid_t> tids;
    if (DIR* dir = opendir("/proc/self/task")) {
        // The directory holds one entry per thread, named by its id; the test on the dot skips "."
        // and "..".
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                tids.push_back(static_cast<pid_t>(std::atoi(entry->d_name)));
        closedir(dir);
    }
    return tids;
}

// Fields of /proc/self/task/TID/stat after the name, numbered as in proc(5) (state is 3).
std::vector<std::string> statFields(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The name stands in parentheses and may itself contain spaces or a ")", so only the last one
    // reliably ends it.
    const auto close = text.rfind(')');
    // Three empty places make the index equal the field number: the first word after the name
    // lands in fields[3].
    std::vector<std::string> fields(3);
    if (close == std::string::npos)
        return {};
    std::istringstream rest(text.substr(close + 2));
    for (std::string field; rest >> field;)
        fields.push_back(field);
    return fields;
}

std::string scheduling(pid_t tid) {
    const auto f = statFields(tid);
    // The highest index read below is 41, so 42 entries are needed.
    if (f.size() <= 41)
        return "gone";
    const int nice = std::atoi(f[19].c_str()), priority = std::atoi(f[40].c_str()), policy = std::atoi(f[41].c_str());
    switch (policy) {
    case 1: return "SCHED_FIFO " + std::to_string(priority);
    case 2: return "SCHED_RR " + std::to_string(priority);
    default: return nice == 0 ? "normal" : "normal, nice " + std::to_string(nice);
    }
}
}  // namespace

std::vector<RoadThread> roadThreads(pid_t capture, const std::vector<pid_t>& playback) {
    std::vector<RoadThread> threads;
    // A capture id of 0 means there is none, which is how poolCpuSeconds() asks for the engine's
    // threads alone.
    if (capture > 0)
        threads.push_back({capture, "capture"});
    for (pid_t tid : allThreads()) {
        const std::string name = threadName(tid);
        if (name == "test.queue")
            threads.push_back({tid, "engine queue"});
        else if (name.rfind("zv-engine-", 0) == 0)
            threads.push_back({tid, "engine worker"});
    }
    for (pid_t tid : playback)
        if (tid > 0)
            threads.push_back({tid, "playback"});
    return threads;
}

double threadCpuSeconds(pid_t tid) {
    // The first field of schedstat: nanoseconds on a processor.
    std::ifstream schedstat("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    // Stays 0 when the file cannot be opened, so an ended thread adds nothing.
    double ns = 0;
    schedstat >> ns;
    return ns * 1e-9;
}

std::vector<std::pair<std::string, double>> cpuByRole(const std::vector<RoadThread>& threads) {
    std::vector<std::pair<std::string, double>> byRole;
    for (const RoadThread& t : threads) {
        // A linear search in a vector keeps the roles in the order they first appear, which a map
        // would not.
        auto it = std::find_if(byRole.begin(), byRole.end(), [&](const auto& r) { return r.first == t.role; });
        if (it == byRole.end())
            it = byRole.insert(byRole.end(), {t.role, 0.0});
        it->second += threadCpuSeconds(t.tid);
    }
    return byRole;
}

std::string schedulingSummary(const std::vector<RoadThread>& threads) {
    std::vector<std::pair<std::string, std::map<std::string, int>>> byRole;
    for (const RoadThread& t : threads) {
        auto it = std::find_if(byRole.begin(), byRole.end(), [&](const auto& r) { return r.first == t.role; });
        if (it == byRole.end())
            it = byRole.insert(byRole.end(), {t.role, {}});
        // Counts equal scheduling texts within a role. Two workers at SCHED_RR 1 and one normal
        // give "2 engine worker: SCHED_RR 1; 1 engine worker: normal".
        ++it->second[scheduling(t.tid)];
    }
    std::string text;
    for (const auto& [role, classes] : byRole)
        for (const auto& [what, count] : classes)
            text += (text.empty() ? "" : "; ") + std::to_string(count) + " " + role + ": " + what;
    return text;
}

double poolCpuSeconds() {
    double total = 0;
    // Lists the threads anew on each call, so a worker that has ended drops out of the total with
    // the time it had run.
    for (const RoadThread& t : roadThreads(0, {}))
        if (t.role == "engine worker")
            total += threadCpuSeconds(t.tid);
    return total;
}
