#pragma once
// Scheduling for the threads of the voice road. An audio thread (capture, playback) runs at real
// time, SCHED_RR below the sound server's own real-time threads: taken directly where the process
// may (root, CAP_SYS_NICE, or RLIMIT_RTPRIO up to its limit), else asked of the broker the
// application installs, else a raised nice value as far as RLIMIT_NICE allows. An engine thread
// computes for tens of milliseconds at a stretch and never runs at real time, which would keep
// the processors from the sound server's threads of normal priority: it takes the raised nice
// value, through the broker when there is one. Nothing is raised until the application enables
// it, and a refusal never fails the caller. Each distinct outcome is printed once. Qt-free.

#include <functional>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>

namespace ThreadPriority {

enum class Role { Audio, Engine };
constexpr int kAudioPriority = 2;
constexpr int kRaisedNice = -11;

enum class Level { Normal, RaisedNice, Realtime };
struct Grant {
    Level level = Level::Normal;
    int value = 0;   // the real-time priority, or the nice value
    std::string by;  // how it was granted
};

// Asks for what the process cannot take itself. It may answer later, on another thread; it
// reports what it got through report().
using Broker = std::function<void(pid_t tid, Role role)>;

// The application (and the road benchmark) enable raising; tests and tools leave it off.
void enable(Broker broker = {});
void disable();
bool enabled();

pid_t currentThreadId();

// Raises thread `tid` of this process for its role by the rule above. Not on an audio thread
// itself (it may print and allocate).
void promote(pid_t tid, Role role);

// The direct steps, which a broker's own fallback uses too.
// SCHED_RR at `priority`, or at the highest RLIMIT_RTPRIO allows when that is lower.
bool setRealtime(pid_t tid, int priority);
// Lowers the thread's nice value to `nice` or as near to it as RLIMIT_NICE allows; the value
// in force after it, when that is below 0.
bool raiseNice(pid_t tid, int nice, int* granted);

// Prints a grant, once for each distinct grant and role.
void report(Role role, const Grant& grant);

// The system calls under the steps; the kernel's answers decide what a thread gets. Tests put
// their own in place.
class Kernel {
public:
    virtual ~Kernel() = default;
    virtual bool schedSetScheduler(pid_t tid, int priority);  // SCHED_RR; children start normal
    virtual std::optional<int> getPriority(pid_t tid);        // the nice value
    virtual bool setPriority(pid_t tid, int nice);
    virtual std::optional<rlim_t> realtimeLimit();  // RLIMIT_RTPRIO's soft limit
    virtual std::optional<rlim_t> niceLimit();      // RLIMIT_NICE's soft limit
};
// nullptr: the system's own.
void useKernel(Kernel* kernel);

}  // namespace ThreadPriority
