#pragma once
// Scheduling for the threads of the voice road, as desktop audio software does it. The audio
// threads take real time (SCHED_RR) directly when the process may (root, CAP_SYS_NICE or
// RLIMIT_RTPRIO), else through a broker the application installs (RealtimeKit on the system bus),
// else a raised nice value. The engine's threads take a raised nice value only: they compute for
// tens of milliseconds at a stretch, and at real-time priority they kept processors from the sound
// server's own threads of normal priority (PulseAudio serves its clients from one), which then
// found the virtual device's stream empty about once a second. Nothing is raised until the
// application enables it, and a refusal never fails the caller. Each distinct outcome is printed
// once. Qt-free.

#include <functional>
#include <string>
#include <sys/types.h>

namespace ThreadPriority {

// The road's audio threads (capture and playback) at real time, below the sound server's own
// real-time threads; the engine's threads at a raised nice value.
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

}  // namespace ThreadPriority
