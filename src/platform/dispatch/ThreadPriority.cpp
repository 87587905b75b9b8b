/*
 * Raises threads by trying the strongest means first: real time for audio, then the broker, then a
 * lower nice value. The direct steps retry at the process's resource limit when the first request
 * is refused. System calls go through kernel(), which tests can replace. One mutex guards the
 * enabled flag, the broker and the printed outcomes.
 */
#include "ThreadPriority.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <sched.h>
#include <set>
#include <tuple>
#include <unistd.h>

namespace ThreadPriority {

namespace {
std::mutex mutex;
bool isEnabled = false;
Broker broker;
std::set<std::tuple<Role, Level, int, std::string>> printed;
// Not owned: a replacement must outlive its use here.
std::atomic<Kernel*> kernelInUse{nullptr};

Kernel& kernel() {
    static Kernel system;
    Kernel* k = kernelInUse.load();
    return k ? *k : system;
}
}  // namespace

bool Kernel::schedSetScheduler(pid_t tid, int priority) {
    sched_param param{};
    param.sched_priority = priority;
    return sched_setscheduler(tid, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0;
}

std::optional<int> Kernel::getPriority(pid_t tid) {
    // -1 is a valid nice value as well as the error return, so only errno, cleared beforehand,
    // tells them apart.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    return errno == 0 ? std::optional(nice) : std::nullopt;
}

bool Kernel::setPriority(pid_t tid, int nice) { return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0; }

std::optional<rlim_t> Kernel::realtimeLimit() {
    rlimit limit{};
    return getrlimit(RLIMIT_RTPRIO, &limit) == 0 ? std::optional(limit.rlim_cur) : std::nullopt;
}

std::optional<rlim_t> Kernel::niceLimit() {
    rlimit limit{};
    return getrlimit(RLIMIT_NICE, &limit) == 0 ? std::optional(limit.rlim_cur) : std::nullopt;
}

void useKernel(Kernel* k) { kernelInUse.store(k); }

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
        // The broker is copied and called after the lock is released, since it may call report(),
        // which takes the same non-recursive mutex.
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
    Kernel& k = kernel();
    if (k.schedSetScheduler(tid, priority))
        return true;
    // Without the capability, RLIMIT_RTPRIO is the highest priority the process may take.
    const auto limit = k.realtimeLimit();
    // For priority 2, a limit of 1 leads to a second try at 1. A limit of 2 or more did not cause
    // the refusal, so a retry would gain nothing.
    if (!limit || *limit == 0 || *limit >= rlim_t(priority))
        return false;
    return k.schedSetScheduler(tid, static_cast<int>(*limit));
}

bool raiseNice(pid_t tid, int nice, int* granted) {
    Kernel& k = kernel();
    const auto current = k.getPriority(tid);
    if (!current)
        return false;
    // Lower numbers mean higher priority: a thread at -15 is left alone when -11 is asked for.
    if (*current <= nice) {  // already as high
        if (granted)
            *granted = *current;
        return *current < 0;
    }
    if (!k.setPriority(tid, nice)) {
        // Without the capability, RLIMIT_NICE allows down to 20 - its value.
        const auto limit = k.niceLimit();
        // An infinite limit cannot have caused the refusal, and would not fit the int arithmetic
        // below.
        if (!limit || *limit == RLIM_INFINITY)
            return false;
        // A limit of 25 gives -5, so a request for -11 is retried at -5; a limit of 40 gives -20
        // and the retry stays at -11. When the result is no lower than the current value, there is
        // nothing to gain.
        const int lowest = 20 - static_cast<int>(*limit);
        if (lowest >= *current || !k.setPriority(tid, std::max(lowest, nice)))
            return false;
    }
    // The value is read back so that the caller gets what is in force, not what was asked. Success
    // means below 0, so a mere drop from 10 to 5 returns false.
    const auto now = k.getPriority(tid);
    if (granted && now)
        *granted = *now;
    return now && *now < 0;
}

void report(Role role, const Grant& grant) {
    {
        std::lock_guard lock(mutex);
        // emplace() finds an equal tuple when this outcome was printed before. Another nice value
        // or grantor counts as a new one.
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
