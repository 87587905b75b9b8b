// Runs the whole voice road for a given time on a private sound server and the stand-in service
// with a generated voice, and prints what it measured:
//   - microphone → virtual-device latency, converted and with the voice changer off: speech-like
//     syllables (voiced, gliding pitch, pauses between) go into the test microphone; the
//     microphone and the virtual device's monitor are captured in this process on one clock and
//     their envelopes cross-correlated; the converted latency before and after a 2 s stall of
//     the whole process, per 10 s window, and the budget it is made of; the pass-through's lag
//     to the sample in 0.5 s windows;
//   - the same latency of the engine alone, converting the speech offline block by block (what
//     chunking, the prefill, framing, resampling and the model cost before any compute time);
//   - the engine's output FIFO just before each chunk is appended and its hold target, per 10 s
//     window, and how long the latency took to come back after the stall and after the load;
//   - engine underruns (blocks for which the engine had nothing, concealed): in steady
//     state, and at the stall apart: the blocks the server held while the process stood still
//     and that arrive at once, then those after the process resumed;
//   - exact-zero runs on the virtual device while the microphone speaks (2 ms or more, or a cut),
//     and the hard cuts among them (2 or more zeros entered by a step, not by a fade);
//   - gaps in speech, concealed or not: the audio the road concealed (as it counted it, when the
//     device played it) and the hard cuts;
//   - the virtual device's playback requests that found the output ring short (concealed),
//     and how much more audio the device took than the capture delivered (the two clocks' drift);
//   - raw-voice leaks: 100 ms stretches of the virtual device that resemble the raw microphone;
//   - CPU use of the process, of the road's own threads (capture, engine queue, workers, playback)
//     and of the idle engine pool (voice changer off), resident memory; the scheduling granted.
//   - the machine's own stalls (see MachineStalls.h); what came just before each exact-zero run;
//     each hard cut put down to its first cause: the server's reports (an empty stream, a graph
//     cycle PipeWire's pulse layer missed), a machine stall, the road's own (concealed) shortfalls;
//     and the server's own counts of what it cut beside the hard cuts beyond them.
//
//   voice-road-bench [--seconds N] [--threads N] [--cores LIST] [--load N] [--saturate]
//                    [--load-seconds N] [--idle-seconds N] [--no-rt] [--wav FILE]
//                    [--timing CAPTURE/TARGET/REQUEST[/HELD]]
//     60 s split around the stall; engine threads: the default; --cores: the road's processors
//     ("0,1", "0-2"); --load: N busy processes at normal priority on them; --saturate: every
//     processor of the machine busy, with system-time work beside (fork and exec in a loop, a file
//     written in memory); the load stops at the end, or --load-seconds into the converted road,
//     and the latency per 10 s window after that shows how the road recovers; --idle-seconds: at
//     the end, the CPU the process uses with the microphone and the voice changer off; --no-rt:
//     the road does not ask for real-time scheduling; --wav: the 10 s of the converted road with
//     the most gaps, as the device played them; --timing: the capture's fragment and what the
//     outputs keep queued in the server, and the cycle the output into the virtual device holds its
//     graph at on PipeWire (none when left out), in frames ("1024/3072/512/1024"; default: the
//     application's for the server that runs).
//   voice-road-bench --restart-server   only the road through a restart of the sound server
//                                       (see ServerRestart.h)
//   voice-road-bench --application FOLDER [--pass-through] [--seconds N] [--saturate]
//                                       the application's own road, from outside (ApplicationRoad.h)
#include "ApplicationRoad.h"
#include "BenchOptions.h"
#include "RoadMeasurement.h"
#include "RoadReport.h"
#include "RoadSetup.h"
#include "ServerRestart.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    // Whole lines: the road's own messages on the error stream never land inside a report line.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication app(argc, argv);
    const auto options = parseOptions(app.arguments());
    if (!options)
        return std::fprintf(stderr, "%s", kBenchUsage), 2;
    if (!options->application.empty())
        return measureApplication(*options);
    RoadSetup setup(*options);
    if (!setup.start())
        return 1;
    if (options->restartServer)
        return measureServerRestart(setup.pulse(), speechLike(20), leaks);
    const RoadFigures figures = measureRoad(*options, setup);
    printRoadReport(*options, figures);
    if (!options->wav.empty())
        writeGappiestSeconds(figures, options->wav);
    auto& audio = MiniAudioManager::sharedManager();
    audio.uninitCapture();
    audio.uninitAuricularReturn();
    audio.uninitZorvaneAudio();
    return 0;
}
