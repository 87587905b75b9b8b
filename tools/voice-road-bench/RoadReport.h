#pragma once
// Prints what a run of the road measured: the set-up, the latency and its budget, underruns and
// the virtual device's faults, CPU and memory; then the figures the road is judged by, each on a
// line of its own, and what came before each gap.

#include "BenchOptions.h"
#include "RoadMeasurement.h"

void printRoadReport(const BenchOptions& options, const RoadFigures& figures);

// Writes the 10 s of the converted road's recording (before the stall) that hold the most gaps
// (concealments, exact-zero runs in speech) to a WAV file, and says which they were.
void writeGappiestSeconds(const RoadFigures& figures, const std::string& path);
