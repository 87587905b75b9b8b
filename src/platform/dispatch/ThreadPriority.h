#pragma once
// Scheduling for the threads of the voice road, as desktop audio software does it: real-time
// (SCHED_RR) directly when the process may (root, CAP_SYS_NICE or RLIMIT_RTPRIO), else through a
// broker the application installs (RealtimeKit on the system bus), else a raised nice value.
// Nothing is raised until the application enables it, and a refusal never fails the caller.
// Each distinct outcome is printed once. Qt-free.

#include <functional>
#include <string>
#include <sys/types.h>

namespace ThreadPriority {

// The road's audio threads (capture and playback) run above the engine's threads, so a chunk in
// progress never holds a block back; all stay below the sound server's own real-time threads.
enum class Role { Audio, Engine };
int realtimePriority(Role role);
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

// Raises thread `tid` of this process for its role: directly, else through the broker, else
// with a raised nice value. Not on an audio thread itself (it may print and allocate).
void promote(pid_t tid, Role role);

// The direct steps, which a broker's own fallback uses too.
bool setRealtime(pid_t tid, int priority);
// Lowers the thread's nice value to `nice` or as near to it as RLIMIT_NICE allows; the value
// in force after it, when that is below 0.
bool raiseNice(pid_t tid, int nice, int* granted);

// Prints a grant, once for each distinct grant and role.
void report(Role role, const Grant& grant);

// Long work on a thread of the road (loading a voice, a calibration check) must not run at
// real-time priority: it would hold a processor from the desktop, and RealtimeKit's CPU-time limit
// ends a process whose real-time thread computes for long without sleeping. pause() puts the
// calling thread to normal scheduling; resume() promotes it again for its role if pause() lowered it.
void pause();
void resume(Role role);

}  // namespace ThreadPriority
