#pragma once
// The road through a restart of the sound server: while speech plays into the test microphone and
// the road converts it, the server is stopped and started again, and the road has to connect
// again by itself. Prints how long after the server was back (its devices ready) the road was
// connected again (negative: before they were) and the virtual device carried converted voice,
// and the 100 ms stretches after the server came back that resembled the raw microphone.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class PulseServer;

// Counts the stretches of `mic` with activity (their number into *active) whose output resembles
// the raw microphone; the output's sample j is at the microphone's sample j + offset.
using LeakCount = std::function<int(const std::vector<std::int16_t>& mic, const std::vector<std::int16_t>& out,
                                    std::ptrdiff_t offset, int* active)>;

// `speech` (48 kHz) plays in a loop throughout. Returns the exit code: 1 when the server did not
// come back.
int measureServerRestart(PulseServer& pulse, const std::vector<std::int16_t>& speech, const LeakCount& leaks);
