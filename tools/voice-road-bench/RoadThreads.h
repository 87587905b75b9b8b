#pragma once
// The voice road's own threads in this process (capture, engine queue, engine workers, playback),
// apart from the benchmark's analysis: their CPU time and the scheduling each was granted.

#include <string>
#include <sys/types.h>
#include <vector>

struct RoadThread {
    pid_t tid = 0;
    std::string role;  // "capture", "engine queue", "engine worker", "playback"
};

// The stream threads given, and the engine's threads found by name ("test.queue", "zv-engine-N").
std::vector<RoadThread> roadThreads(pid_t capture, const std::vector<pid_t>& playback);

// CPU seconds a thread has run (0 when it is gone).
double threadCpuSeconds(pid_t tid);
// CPU seconds of the threads, per role, in the order of first appearance.
std::vector<std::pair<std::string, double>> cpuByRole(const std::vector<RoadThread>& threads);

// "SCHED_RR 2", "normal", "normal, nice -11": how each role's threads are scheduled now, with
// their count, e.g. "capture: SCHED_RR 2; 1 engine worker: SCHED_RR 1".
std::string schedulingSummary(const std::vector<RoadThread>& threads);

// CPU seconds of the engine's worker threads (named "zv-engine-N").
double poolCpuSeconds();
