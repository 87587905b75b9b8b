#pragma once
// Prints what a run of the road measured: the set-up, the latency and its budget, underruns and
// the virtual device's faults, CPU and memory; then the figures the road is judged by, each on a
// line of its own, and what came before each gap.

#include "BenchOptions.h"
#include "RoadMeasurement.h"

void printRoadReport(const BenchOptions& options, const RoadFigures& figures);

// What may have caused a gap: when it happened (steady clock), and how long after a gap it may
// still be noted (the server notes its own faults once it runs again).
struct CauseKind {
    const char* name;
    const std::vector<double>& times;
    double after;
};
// "N: kind a, kind b, ..., none of these c": for each gap at `gaps`, every kind that came near it,
// or only the first of them in the order given.
std::string causesOf(const std::vector<double>& gaps, const std::vector<CauseKind>& kinds, bool firstOnly);
// The cuts per minute of the given milliseconds of speech.
inline double perMinute(int cuts, double speechMs) { return speechMs > 0 ? cuts * 60000.0 / speechMs : 0; }

// Writes the 10 s of the converted road's recording (before the stall) that hold the most gaps
// (concealments, exact-zero runs in speech) to a WAV file, and says which they were.
void writeGappiestSeconds(const RoadFigures& figures, const std::string& path);
