#pragma once
// What the road asks of the sound server's timing, in frames at 48 kHz.
//
// PipeWire runs each graph at the smallest latency that any of its streams asks, rounded down to a
// power of two, and its pulse layer loses a stream's whole cycle whenever its thread misses one.
// A 10 ms ask runs the graph (and every program on it) at 256 frames, 5.3 ms, which stalls of the
// machine outlast many times a minute, each a click. There the road asks for 512-frame cycles
// (10.7 ms): the capture's fragment, and the cycle the output into the virtual device holds its
// graph at, since a chat program that records the virtual device in 10 ms pieces would drop that
// graph to 256 frames (the virtual device is ours alone; the monitor's device is the user's, and
// its graph is left to the server). Cycles of 1024 frames cost about 20 ms more on the way from
// the microphone to the chat. The outputs keep 1536 frames in the server, asked in requests of 256
// so that the device's latency comes to the graph's cycle: a cycle takes 512, and what is left when
// the request for it comes (21 ms, as on PulseAudio) outlasts the playback thread's stalls. A
// 2048-frame target in 512-frame requests kept a cycle more, some 12 ms on the way to the chat.
// PulseAudio runs no graph: there the capture takes 10 ms fragments and the outputs keep 40 ms,
// refilled 20 ms at a time.

#include "AudioFormat.h"
#include "PulseStream.h"

#include <algorithm>
#include <cstdint>

struct RoadTiming {
    std::uint32_t captureFrames;  // the capture's fragment: what arrives at once
    OutputBuffer output;          // what each output keeps queued in the server
    std::uint32_t virtualDeviceCycle = 0;  // the cycle the output into the virtual device holds its graph at

    static constexpr RoadTiming forServer(bool pipeWire) {
        return pipeWire ? RoadTiming{512, {1536, 256}, 512} : RoadTiming{480, {1920, 960}};
    }

    OutputBuffer virtualDeviceOutput() const { return {output.targetFrames, output.requestFrames, virtualDeviceCycle}; }

    // What a playback request asks at once: a request, and on a graph at least a cycle, which the
    // capture's fragment sets for the virtual device. The monitor's graph may run at the outputs'
    // longer latency; its reads then take two writes, which the ring serves at the same target.
    std::uint32_t readFrames() const { return std::max(output.requestFrames, captureFrames); }
    // What the server keeps of the capture while the road falls behind: the blocks the road can
    // take at once.
    PulseCaptureStream::Buffer captureBuffer() const {
        return {captureFrames, std::uint32_t(PulseCaptureStream::kMaxBlocksAtOnce * AudioFormat::blockFrames)};
    }
};
