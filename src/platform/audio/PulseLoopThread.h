#pragma once
// The thread id of a threaded main loop (the thread a stream's callbacks run on), for scheduling
// and for benchmarks that measure it.

#include <pulse/thread-mainloop.h>
#include <sys/types.h>

// Asks the running loop for its thread's id and waits for the answer (at most the server
// deadline); 0 when the loop does not answer.
pid_t pulseLoopThreadId(pa_threaded_mainloop* loop);
