#pragma once
// The road of the application itself, measured from outside as a user would hear it: the
// application runs on a private test server (started by pulse-test-server in a folder, with
// ZV_SERVER_LOG=underflows); this process feeds speech into the test microphone, records the
// microphone and the virtual device on one clock, probes the machine's stalls on every processor
// and reads the graph's cycles, then puts each hard cut down to its cause from the server's log.

#include "BenchOptions.h"

// Prints the report; the exit status.
int measureApplication(const BenchOptions& options);
