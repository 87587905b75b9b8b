#include "ThreadPriority.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <sched.h>
#include <set>
#include <sys/resource.h>
#include <tuple>
#include <unistd.h>

namespace ThreadPriority {

namespace {
std::mutex mutex;
bool isEnabled = false;
Broker broker;
std::set<std::tuple<Role, Level, int, std::string>> printed;
}  // namespace

void enable(Broker b) {
    std::lock_guard lock(mutex);
    isEnabled = true;
    broker = std::move(b);
}

void disable() {
    std::lock_guard lock(mutex);
    isEnabled = false;
    broker = nullptr;
}

bool enabled() {
    std::lock_guard lock(mutex);
    return isEnabled;
}

pid_t currentThreadId() { return gettid(); }

void promote(pid_t tid, Role role) {
    Broker b;
    {
        std::lock_guard lock(mutex);
        if (!isEnabled)
            return;
        b = broker;
    }
    if (role == Role::Audio && setRealtime(tid, kAudioPriority))
        return report(role, {Level::Realtime, kAudioPriority, "directly"});
    if (b)
        return b(tid, role);
    int nice = 0;
    if (raiseNice(tid, kRaisedNice, &nice))
        return report(role, {Level::RaisedNice, nice, "directly"});
    report(role, {});
}

bool setRealtime(pid_t tid, int priority) {
    sched_param param{};
    param.sched_priority = priority;
    // Children of a real-time thread start with normal scheduling.
    if (sched_setscheduler(tid, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0)
        return true;
    // Without the capability, RLIMIT_RTPRIO is the highest priority the process may take.
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur == 0 || limit.rlim_cur >= rlim_t(priority))
        return false;
    param.sched_priority = static_cast<int>(limit.rlim_cur);
    return sched_setscheduler(tid, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0;
}

bool raiseNice(pid_t tid, int nice, int* granted) {
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (errno != 0)
        return false;
    if (current <= nice) {  // already as high
        if (granted)
            *granted = current;
        return current < 0;
    }
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) != 0) {
        // Without the capability, RLIMIT_NICE allows down to 20 - its value.
        rlimit limit{};
        if (getrlimit(RLIMIT_NICE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
            return false;
        const int lowest = 20 - static_cast<int>(limit.rlim_cur);
        if (lowest >= current || setpriority(PRIO_PROCESS, static_cast<id_t>(tid), lowest < nice ? nice : lowest) != 0)
            return false;
    }
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (granted)
        *granted = now;
    return errno == 0 && now < 0;
}

void report(Role role, const Grant& grant) {
    {
        std::lock_guard lock(mutex);
        if (!printed.emplace(role, grant.level, grant.value, grant.by).second)
            return;
    }
    const char* who = role == Role::Audio ? "the audio threads" : "the engine's threads";
    switch (grant.level) {
    case Level::Realtime:
        std::printf("Scheduling of %s: real time (SCHED_RR, priority %d), granted %s.\n", who, grant.value,
                    grant.by.c_str());
        break;
    case Level::RaisedNice:
        std::printf("Scheduling of %s: no real time; nice %d, granted %s.\n", who, grant.value, grant.by.c_str());
        break;
    case Level::Normal:
        std::printf("Scheduling of %s: normal; neither real time nor a raised nice value was granted.\n", who);
        break;
    }
    std::fflush(stdout);
}

}  // namespace ThreadPriority
