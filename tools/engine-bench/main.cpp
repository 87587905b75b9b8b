// Engine benchmark: converts a generated voice offline, every chunk split over the threads from
// its start, and prints, for each thread count, the per-stage and whole-chunk times (p50/p99/max),
// the first chunk of the process, the real-time factor and, for more than one thread, a pool's
// hand-off (how far apart the processors the threads run on are, which the split's gain depends
// on); the chunk times when paced in real time (the pool sleeping between chunks and joining a
// chunk as in the application), resident memory and the CPU the idle worker pool takes; this
// machine's floor for a chunk (its work and weights against the FMA peak and streaming read
// measured in the same run) and each model's time against it; then the few-row products of the
// engine on our kernels against OpenBLAS, and what a split costs the pool beyond its work; then
// what the weights' check costs a load; then a real-time run through the wrapper.
//
//   engine-bench [--seconds N] [--sim-seconds N] [--threads A,B,..] [--path plain|sse2|avx2|avx512]

#include "Blas.h"
#include "ContentEncoder.h"
#include "ConversionDecoder.h"
#include "Helpers.h"
#include "Kernels.h"
#include "ModelFiles.h"
#include "SerialQueue.h"
#include "TestSignal.h"
#include "TestVoice.h"
#include "Vocoder.h"
#include "VoiceEngine.h"
#include "WorkerPool.h"
#include "ZorvaneEngine.h"

#include <cblas.h>
#include <dirent.h>
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

extern "C" char* openblas_get_corename(void);

namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

long statusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

// CPU seconds and context switches (each a sleep or a preemption) of this process's threads
// whose name begins with `prefix`: "zv-engine-" the workers, "test.queue" the engine's queue.
struct ThreadUse {
    double cpu = 0;
    long switches = 0;
};
ThreadUse threadUse(const std::string& prefix) {
    ThreadUse use;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return use;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        std::string name;
        std::getline(std::ifstream(task + "/comm"), name);
        if (name.rfind(prefix, 0) != 0) continue;
        double ns = 0;
        std::ifstream(task + "/schedstat") >> ns;
        use.cpu += ns * 1e-9;
        std::ifstream status(task + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.find("ctxt_switches:") != std::string::npos)
                use.switches += std::atol(line.c_str() + line.find(':') + 1);
    }
    closedir(dir);
    return use;
}

double poolCpuSeconds() { return threadUse("zv-engine-").cpu; }

struct Series {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double at(double q) const {
        if (values.empty()) return 0;
        auto sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, static_cast<size_t>(q * (sorted.size() - 1) + 0.5))];
    }
    void print(const char* name) const {
        std::printf("    %-9s p50 %7.2f  p99 %7.2f  max %7.2f ms\n", name, at(0.5), at(0.99), at(1.0));
    }
};

ModelBlob blob(const nn::ModelBuffer& b) { return ModelBlob{b.floats(), b.floatCount(), true}; }

// What every split costs on top of its work: handing a run of empty tasks, one a thread, out over
// a pool and waiting for them all; microseconds, the median of 9 batches. It tells how far apart
// the processors the threads landed on are: they pass cache lines to each other several times a run.
double handOffMicros(nn::WorkerPool& pool) {
    std::atomic<int> sink{0};
    constexpr int kRuns = 20'000;
    Series handOff;
    for (int batch = 0; batch < 9; ++batch) {
        const auto start = Clock::now();
        for (int i = 0; i < kRuns; ++i) pool.run(pool.threads(), [&](int task) { sink.fetch_add(task, std::memory_order_relaxed); });
        handOff.add(msSince(start) * 1e3 / kRuns);
    }
    return handOff.at(0.5);
}

// Medians of a run's stage times, ms.
struct Medians {
    int threads = 0;
    double encoder = 0, decoder = 0, vocoder = 0, chunk = 0;
};

// Converts the signal in 10 ms blocks (pull, then push) and prints the chunk times.
Medians runOffline(VoiceEngine& engine, const std::vector<int16_t>& signal, int mode, int threads, bool first) {
    engine.setWorkerThreads(threads);
    engine.setSplitFromStart(true);
    Series frontEnd, encoder, decoder, vocoder, resample, total;
    double firstChunk = -1, busy = 0;
    std::vector<int16_t> out(480);
    for (size_t at = 0; at + 480 <= signal.size(); at += 480) {
        float params[6] = {0, 4.622f, 138.813f, 0.1f, 2000, 0};
        engine.pull(out.data(), 480);
        const auto start = Clock::now();
        const int32_t produced = engine.push(signal.data() + at, 480, mode, params);
        const double ms = msSince(start);
        busy += ms;
        if (produced <= 0) continue;
        if (firstChunk < 0) {
            firstChunk = ms;
            continue;  // reported on its own
        }
        const auto& t = engine.lastTimes();
        frontEnd.add(t.frontEnd * 1e3);
        encoder.add(t.encoder * 1e3);
        decoder.add(t.decoder * 1e3);
        vocoder.add(t.vocoder * 1e3);
        resample.add(t.resample * 1e3);
        total.add(ms);
    }
    const double audioMs = 1000.0 * static_cast<double>(signal.size()) / 48'000;
    std::printf("  mode %d, %d thread%s: %zu chunks, %s %.2f ms (%.1f x a steady chunk), RTF %.3f\n", mode,
                engine.workerThreads(), engine.workerThreads() > 1 ? "s" : "", total.values.size() + 1,
                first ? "first chunk of the process" : "first chunk after a reset", firstChunk,
                firstChunk / std::max(total.at(0.5), 1e-3), busy / audioMs);
    frontEnd.print("front end");
    encoder.print("encoder");
    decoder.print("decoder");
    vocoder.print("vocoder");
    resample.print("resample");
    total.print("chunk");
    if (engine.workerThreads() > 1) {
        nn::WorkerPool pool(engine.workerThreads());
        std::printf("    pool hand-off after the run %.2f us (the longer, the farther apart the processors and the less "
                    "a split gains)\n", handOffMicros(pool));
    }
    return {engine.workerThreads(), encoder.at(0.5), decoder.at(0.5), vocoder.at(0.5), total.at(0.5)};
}

// The same conversion paced in real time, one block every 10 ms, the pool joining a chunk as in
// the application (once it runs short of time): between chunks the pool's threads sleep (and
// their processors may idle), as on the road. Prints the chunk times to set
// against the back-to-back ones above.
void runPaced(VoiceEngine& engine, const std::vector<int16_t>& signal, int threads) {
    engine.setWorkerThreads(threads);
    engine.setSplitFromStart(false);
    engine.reset();
    Series total;
    std::vector<int16_t> out(480);
    auto next = Clock::now();
    for (size_t at = 0; at + 480 <= signal.size(); at += 480) {
        std::this_thread::sleep_until(next);
        next += std::chrono::milliseconds(10);
        float params[6] = {0, 4.622f, 138.813f, 0.1f, 2000, 0};
        engine.pull(out.data(), 480);
        const auto start = Clock::now();
        if (engine.push(signal.data() + at, 480, 0, params) > 0) total.add(msSince(start));
    }
    std::printf("  mode 0, %d thread%s, paced in real time: %zu chunks, p50 %.2f  p99 %.2f  max %.2f ms\n",
                engine.workerThreads(), engine.workerThreads() > 1 ? "s" : "", total.values.size(), total.at(0.5),
                total.at(0.99), total.at(1.0));
}

// ---- This machine's floor: what a chunk's work and weights take at the FMA peak of the path in
// force and at the one-thread streaming read, measured in the same run.

// Twelve independent chains of acc = acc * a + b, enough to keep both FMA (or multiply and add)
// pipes busy; acc stays near 0.1, far from denormals and infinities. Returns the GFLOP/s.
template <class V, void (*Step)(V&, const V&, const V&)>
inline __attribute__((always_inline)) double chainsPeak(const V& a, const V& b, int lanes) {
    constexpr int kChains = 12;
    constexpr int64_t kSteps = 4'000'000;
    V acc[kChains];
    for (V& v : acc) v = b;
    const auto start = Clock::now();
    for (int64_t i = 0; i < kSteps; ++i)
        #pragma GCC unroll 12
        for (V& v : acc) Step(v, a, b);
    const double seconds = msSince(start) * 1e-3;
    volatile float sink = 0;
    for (const V& v : acc) sink = sink + reinterpret_cast<const float*>(&v)[0];
    return 2.0 * kChains * lanes * static_cast<double>(kSteps) / seconds * 1e-9;
}

__attribute__((target("avx512f"))) inline void fma16(__m512& v, const __m512& a, const __m512& b) { v = _mm512_fmadd_ps(v, a, b); }
__attribute__((target("avx2,fma"))) inline void fma8(__m256& v, const __m256& a, const __m256& b) { v = _mm256_fmadd_ps(v, a, b); }
// The SSE2 and plain kernels round each product, then add it: two instructions per 4 lanes.
inline void mulAdd4(__m128& v, const __m128& a, const __m128& b) { v = _mm_add_ps(_mm_mul_ps(v, a), b); }

__attribute__((target("avx512f"))) double peakAvx512() {
    return chainsPeak<__m512, fma16>(_mm512_set1_ps(0.999f), _mm512_set1_ps(1e-4f), 16);
}
__attribute__((target("avx2,fma"))) double peakAvx2() {
    return chainsPeak<__m256, fma8>(_mm256_set1_ps(0.999f), _mm256_set1_ps(1e-4f), 8);
}
double peakSse2() { return chainsPeak<__m128, mulAdd4>(_mm_set1_ps(0.999f), _mm_set1_ps(1e-4f), 4); }

// GFLOP/s of the path in force on this thread, the best of five tries.
double flopPeak() {
    const nn::KernelPath path = nn::kernelPath();
    double best = 0;
    for (int i = 0; i < 5; ++i)
        best = std::max(best, path == nn::KernelPath::Avx512 ? peakAvx512()
                              : path == nn::KernelPath::Avx2 ? peakAvx2()
                                                             : peakSse2());
    return best;
}

// GB/s one thread reads from memory, over a buffer far larger than the last-level cache: the best
// of three passes with the widest loads of the path in force, each pass once leaving the lines to
// the processor's own prefetcher and once asking for each line 4 KiB ahead. Which reads faster
// differs between processors, and narrower loads keep fewer lines in flight: on one AVX2 core,
// 16-byte loads or asking ahead each read a fifth slower.
constexpr size_t kReadBytes = size_t{256} << 20;
template <class V, void (*AddLoad)(V&, const float*), int Lanes>
inline __attribute__((always_inline)) double readPasses(const float* data, size_t count) {
    double best = 0;
    for (int pass = 0; pass < 6; ++pass) {
        const bool ahead = pass % 2;
        V acc[4];
        for (V& v : acc) v = V{};
        const auto start = Clock::now();
        for (size_t i = 0; i < count; i += 4 * Lanes) {
            const float* next = data + std::min(i + 1024, count - 4 * Lanes);
            if (ahead) _mm_prefetch(reinterpret_cast<const char*>(next), _MM_HINT_T0);
            #pragma GCC unroll 4
            for (int j = 0; j < 4; ++j) AddLoad(acc[j], data + i + Lanes * j);
        }
        const double seconds = msSince(start) * 1e-3;
        volatile float sink = 0;
        for (const V& v : acc) sink = sink + reinterpret_cast<const float*>(&v)[0];
        best = std::max(best, static_cast<double>(count * sizeof(float)) / seconds * 1e-9);
    }
    return best;
}

__attribute__((target("avx512f"))) inline void add16(__m512& v, const float* p) {
    v = _mm512_add_ps(v, _mm512_load_ps(p));
}
__attribute__((target("avx"))) inline void add8(__m256& v, const float* p) { v = _mm256_add_ps(v, _mm256_load_ps(p)); }
inline void add4(__m128& v, const float* p) { v = _mm_add_ps(v, _mm_load_ps(p)); }

__attribute__((target("avx512f"))) double readAvx512(const float* data, size_t count) {
    return readPasses<__m512, add16, 16>(data, count);
}
__attribute__((target("avx"))) double readAvx(const float* data, size_t count) {
    return readPasses<__m256, add8, 8>(data, count);
}
double readSse2(const float* data, size_t count) { return readPasses<__m128, add4, 4>(data, count); }

double streamingRead() {
    const size_t count = kReadBytes / sizeof(float);
    auto* data = static_cast<float*>(nn::alignedAlloc(64, kReadBytes));
    std::fill(data, data + count, 1.0f);
    const nn::KernelPath path = nn::kernelPath();
    const double best = path == nn::KernelPath::Avx512 ? readAvx512(data, count)
                        : path == nn::KernelPath::Avx2 ? readAvx(data, count)
                                                       : readSse2(data, count);
    nn::alignedFree(data);
    return best;
}

// Each model's work and weight bytes in one chunk of mode 0 once the attention history is full,
// as its products count them (models built on freshly loaded files, on this thread alone).
std::array<nn::WorkTally, 3> chunkWork(const std::string& dir) {
    nn::ModelSet models;
    if (!models.load(dir + "/decoder.bin", dir + "/encoder.bin", dir + "/vocoder.bin", nullptr)) std::abort();
    auto reader = [](nn::ModelBuffer& b, nn::ModelKind kind) {
        return nn::WeightReader::repacking(const_cast<float*>(b.floats()), b.floatCount(), &nn::modelLayout(kind));
    };
    nn::WeightReader encoderReader = reader(models.encoder, nn::ModelKind::Encoder);
    nn::WeightReader decoderReader = reader(models.decoder, nn::ModelKind::Decoder);
    nn::WeightReader vocoderReader = reader(models.vocoder, nn::ModelKind::Vocoder);
    ContentEncoder encoder(encoderReader);
    ConversionDecoder decoder(decoderReader);
    Vocoder vocoder(vocoderReader);
    nn::Tensor mel(1, 1, ContentEncoder::kInputFrames, 80);
    std::fill(mel.data, mel.data + mel.size, 12.0f);
    std::vector<int16_t> samples(Vocoder::kSamples);
    std::array<nn::WorkTally, 3> tallies;
    for (int chunk = 0; chunk <= nn::kHistoryChunks + 1; ++chunk) {
        const bool last = chunk == nn::kHistoryChunks + 1;
        float params[6] = {0, 4.622f, 138.813f, 0.1f, 2000, 0};
        if (last) nn::setWorkTally(&tallies[0]);
        encoder.forward(mel);
        if (last) nn::setWorkTally(&tallies[1]);
        decoder.forward(encoder.content(), encoder.side(), 0, params);
        if (last) nn::setWorkTally(&tallies[2]);
        vocoder.forward(encoder.content(), decoder.pitchHz(), samples.data());
        nn::setWorkTally(nullptr);
    }
    return tallies;
}

// Each model's floor, the larger of its work at the FMA peak and its weights at the streaming read,
// their sum the chunk's; each model's median time in mode 0 against its floor.
void printFloor(const std::string& dir, const std::vector<Medians>& runs) {
    const double peak = flopPeak(), read = streamingRead();
    const std::array<nn::WorkTally, 3> work = chunkWork(dir);
    std::printf("this machine's floor, measured in this run on one thread: %s peak %.1f GFLOP/s, streaming read "
                "%.1f GB/s (over %zu MiB)\n",
                nn::kernelPathName(nn::kernelPath()), peak, read, kReadBytes >> 20);
    std::printf("  chunk in mode 0    work    weights    compute     memory      floor");
    for (const Medians& m : runs) std::printf("  p50 %d thread%s", m.threads, m.threads > 1 ? "s, x floor" : ", x floor");
    std::printf("\n");
    const char* names[] = {"encoder", "decoder", "vocoder"};
    nn::WorkTally sum;
    double floor = 0;
    for (size_t i = 0; i <= work.size(); ++i) {
        const bool chunk = i == work.size();
        const nn::WorkTally w = chunk ? sum : work[i];
        const double computeMs = w.flops / peak * 1e-6, memoryMs = w.weightBytes / read * 1e-6;
        const double modelFloor = chunk ? floor : std::max(computeMs, memoryMs);
        std::printf("    %-8s %5.0f MFLOP %5.1f MiB", chunk ? "chunk" : names[i], w.flops * 1e-6, w.weightBytes / 1048576.0);
        if (chunk)
            std::printf("                       %8.2f ms", modelFloor);
        else
            std::printf(" %8.2f ms %8.2f ms %8.2f ms", computeMs, memoryMs, modelFloor);
        for (const Medians& m : runs) {
            const double ms = chunk ? m.chunk : i == 0 ? m.encoder : i == 1 ? m.decoder : m.vocoder;
            std::printf("  %8.2f ms %5.2fx", ms, ms / modelFloor);
        }
        std::printf("\n");
        sum.flops += w.flops;
        sum.weightBytes += w.weightBytes;
        floor += modelFloor;
    }
}

// The engine's product shapes (rows x depth x columns), ours on one thread against OpenBLAS.
void compareProducts() {
    struct Shape { int M, K, N; const char* what; };
    const Shape shapes[] = {{4, 256, 2048, "encoder feed-forward in"}, {4, 2048, 256, "encoder feed-forward out"},
                            {16, 192, 1024, "decoder feed-forward in"}, {16, 1024, 192, "decoder feed-forward out"},
                            {16, 1024, 768, "vocoder upsampler 1"},   {48, 768, 256, "vocoder stage 1 unit"},
                            {240, 384, 128, "vocoder stage 2 unit"},  {960, 192, 64, "vocoder stage 3 unit"},
                            {960, 448, 18, "vocoder post"}};
    nn::WorkerPool pool(4);
    std::printf("products, ours (%s) on one and on %d threads against OpenBLAS (%s) on one, microseconds per "
                "product (cache-warm):\n",
                nn::kernelPathName(nn::kernelPath()), pool.threads(), openblas_get_corename());
    nn::setBlasThreads(1);
    for (const Shape& s : shapes) {
        std::vector<float> A(static_cast<size_t>(s.M) * s.K, 0.5f), B(static_cast<size_t>(s.K) * s.N, 0.25f),
            C(static_cast<size_t>(s.M) * s.N), bias(static_cast<size_t>(s.N), 0.1f);
        const nn::PackedMatrix packed = nn::PackedMatrix::pack(B.data(), s.K, s.N, false);
        auto time = [&](auto&& product) {
            Series t;
            for (int i = 0; i < 60; ++i) {
                const auto start = Clock::now();
                product();
                t.add(msSince(start) * 1e3);
            }
            return t.at(0.5);
        };
        const double ours = time([&] { nn::multiply(A.data(), s.M, s.K, packed, bias.data(), C.data(), s.N); });
        const double split = time([&] {
            const nn::WorkerPool::Scope scope(&pool);
            nn::multiply(A.data(), s.M, s.K, packed, bias.data(), C.data(), s.N);
        });
        const double blas = time([&] {
            for (int m = 0; m < s.M; ++m) std::memcpy(C.data() + static_cast<size_t>(m) * s.N, bias.data(), s.N * sizeof(float));
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, s.M, s.N, s.K, 1.f, A.data(), s.K, B.data(), s.N, 1.f,
                        C.data(), s.N);
        });
        std::printf("  %4d x %4d x %4d  %-26s ours %7.1f  split %7.1f  OpenBLAS %7.1f  -> %s\n", s.M, s.K, s.N, s.what,
                    ours, split, blas, ours <= blas ? "ours" : "OpenBLAS faster");
    }
    std::printf("pool hand-off: %.2f microseconds per run of %d empty tasks (median of 9 batches)\n", handOffMicros(pool),
                pool.threads());
}

// What the check of the weights costs a load: a voice made ready (its files loaded, each piece
// checked as it arrives, and the engine built on them) against the same floats only read, in the
// same pieces, and the engine built on them; medians of five runs each, from the page cache. The
// first touch of a page just read is slow on some machines; the check takes it over from the
// packing, so only the whole ready time compares. Then the check on its own over loaded buffers.
void compareLoading(const std::string& dir) {
    const std::string paths[] = {dir + "/decoder.bin", dir + "/encoder.bin", dir + "/vocoder.bin"};
    const nn::ModelKind kinds[] = {nn::ModelKind::Decoder, nn::ModelKind::Encoder, nn::ModelKind::Vocoder};
    auto checked = [&] {
        const auto start = Clock::now();
        nn::ModelSet models;
        if (!models.load(paths[0], paths[1], paths[2], nullptr)) std::abort();
        VoiceEngine engine(blob(models.decoder), blob(models.encoder), blob(models.vocoder), 48'000, 48'000);
        return msSince(start);
    };
    auto unchecked = [&] {
        const auto start = Clock::now();
        ModelBlob blobs[3];
        for (int i = 0; i < 3; ++i) {
            const int64_t floats = nn::layoutFloats(nn::modelLayout(kinds[i]));
            auto* data = static_cast<float*>(nn::alignedAlloc(32, static_cast<size_t>(floats) * sizeof(float)));
            std::FILE* f = std::fopen(paths[i].c_str(), "rb");
            for (int64_t done = 0, n = 0; done < floats; done += n) {
                n = std::min<int64_t>(1 << 18, floats - done);
                if (std::fread(data + done, sizeof(float), static_cast<size_t>(n), f) != static_cast<size_t>(n)) std::abort();
            }
            std::fclose(f);
            blobs[i] = {data, floats, true};
        }
        double ms;
        {
            VoiceEngine engine(blobs[0], blobs[1], blobs[2], 48'000, 48'000);
            ms = msSince(start);
        }
        for (const ModelBlob& b : blobs) nn::alignedFree(const_cast<float*>(b.data));
        return ms;
    };
    Series withCheck, withoutCheck, check;
    for (int run = 0; run < 5; ++run) {
        if (run % 2) withoutCheck.add(unchecked());
        withCheck.add(checked());
        if (run % 2 == 0) withoutCheck.add(unchecked());
        nn::ModelSet models;
        if (!models.load(paths[0], paths[1], paths[2], nullptr)) std::abort();
        const nn::ModelBuffer* buffers[] = {&models.decoder, &models.encoder, &models.vocoder};
        const auto start = Clock::now();
        for (int i = 0; i < 3; ++i) {
            int64_t at = 0;
            for (const nn::ArraySpec& array : nn::modelLayout(kinds[i])) {
                if (!nn::allFinite(buffers[i]->floats() + at, array.count)) std::abort();
                at += nn::roundUp(array.count, 32);
            }
        }
        check.add(msSince(start));
    }
    std::printf("weights' check: a voice made ready in %.1f ms with it, %.1f ms with the same floats only read "
                "(medians of 5); the check alone over loaded buffers %.1f ms\n",
                withCheck.at(0.5), withoutCheck.at(0.5), check.at(0.5));
}

// The capture loop in real time: one 10 ms block per tick through the per-block entry.
void simulate(const std::string& dir, const std::vector<float>& style, const std::vector<int16_t>& signal,
              double seconds) {
    ZorvaneEngine engine([](ZorvaneEngine::Task task) { task(); });
    engine.startEngine(dir + "/decoder.bin", dir + "/encoder.bin", dir + "/vocoder.bin", 48'000);
    engine.setSpeakersStyle(style);
    engine.engineQueue()->sync([] {});

    const int blocks = static_cast<int>(seconds * 100);
    int underruns = 0;
    bool heard = false;
    double lateMax = 0, delayMax = 0;
    std::vector<double> delayAt;  // converted audio waiting in the output FIFO, once per second
    const ThreadUse queue0 = threadUse("test.queue"), pool0 = threadUse("zv-engine-");
    const auto start = Clock::now();
    auto next = start;
    for (int i = 0; i < blocks; ++i) {
        std::this_thread::sleep_until(next);
        lateMax = std::max(lateMax, std::chrono::duration<double, std::milli>(Clock::now() - next).count());
        const size_t at = (static_cast<size_t>(i) * 480) % (signal.size() - 480);
        const auto result = engine.getRealTimeSoundTransferData(std::span(signal).subspan(at, 480), 0, 4.622f, 138.813f);
        if (result.status == ZorvaneEngine::BlockStatus::Audio)
            heard = heard || std::any_of(result.audio.begin(), result.audio.end(), [](int16_t s) { return s != 0; });
        else if (result.status == ZorvaneEngine::BlockStatus::NoAudio)
            ++underruns;
        const double queuedMs = engine.queuedOutputSamples() / 48.0;
        if (heard) delayMax = std::max(delayMax, queuedMs);
        if (i % 100 == 99) delayAt.push_back(queuedMs);
        next += std::chrono::milliseconds(10);
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const ThreadUse queue = threadUse("test.queue"), pool = threadUse("zv-engine-");
    std::printf("real-time run, %.0f s of 10 ms blocks, %d engine threads (default): underruns %d, capture tick "
                "late by up to %.2f ms, input blocks dropped %llu\n",
                seconds, nn::WorkerPool::defaultThreads(), underruns, lateMax,
                static_cast<unsigned long long>(engine.droppedBlocks()));
    if (delayAt.size() >= 3)
        std::printf("  output FIFO after 2 s %.1f ms, at the end %.1f ms, largest %.1f ms (the design allows the "
                    "prefill, 20 ms, plus one chunk, 160 ms)\n",
                    delayAt[1], delayAt.back(), delayMax);
    std::printf("  CPU of the engine's threads: queue %.1f %%, workers %.1f %% of one core; they went to sleep or were "
                "preempted %.0f and %.0f times a second\n",
                100 * (queue.cpu - queue0.cpu) / wall, 100 * (pool.cpu - pool0.cpu) / wall,
                (queue.switches - queue0.switches) / wall, (pool.switches - pool0.switches) / wall);
}

}  // namespace

// The products below are compared with OpenBLAS at its best. OPENBLAS_CORETYPE in the environment
// can hold it to an older processor's kernels, and it is read only as the library loads: the bench
// then starts itself again without it and names both cores.
static constexpr const char* kAskedCore = "ENGINE_BENCH_ASKED_CORETYPE";
static void letBlasChooseItsCore(char** argv) {
    const char* asked = std::getenv("OPENBLAS_CORETYPE");
    if (!asked || std::getenv(kAskedCore)) return;
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return;
    self[length] = '\0';  // the path itself, so the process keeps its name
    setenv(kAskedCore, asked, 1);
    unsetenv("OPENBLAS_CORETYPE");
    execv(self, argv);
    setenv("OPENBLAS_CORETYPE", std::getenv(kAskedCore), 1);  // not started again: the asked core stays
    unsetenv(kAskedCore);
}

int main(int argc, char** argv) {
    letBlasChooseItsCore(argv);
    double seconds = 20, simSeconds = 30;
    std::vector<int> threadCounts = {1, 2, 4};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
        else if (arg == "--sim-seconds" && i + 1 < argc) simSeconds = std::atof(argv[++i]);
        else if (arg == "--threads" && i + 1 < argc) {
            threadCounts.clear();
            std::stringstream list(argv[++i]);
            for (std::string n; std::getline(list, n, ',');) threadCounts.push_back(std::atoi(n.c_str()));
        } else if (arg == "--path" && i + 1 < argc) {
            const std::string name = argv[++i];
            const nn::KernelPath path = name == "plain" ? nn::KernelPath::Plain
                                        : name == "sse2" ? nn::KernelPath::Sse2
                                        : name == "avx2" ? nn::KernelPath::Avx2
                                                         : nn::KernelPath::Avx512;
            if (!nn::setKernelPath(path)) return std::fprintf(stderr, "%s is not supported here\n", name.c_str()), 1;
        } else {
            std::fprintf(stderr, "usage: engine-bench [--seconds N] [--sim-seconds N] [--threads A,B,..] "
                                 "[--path plain|sse2|avx2|avx512]\n");
            return 2;
        }
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    nn::initBlas();
    double load[3] = {};
    getloadavg(load, 3);
    std::string blasCore = openblas_get_corename();
    if (const char* asked = std::getenv(kAskedCore))
        blasCore += std::string(" (its own choice; OPENBLAS_CORETYPE asked for ") + asked + ")";
    std::printf("kernel path %s (best here: %s); OpenBLAS core %s, used only at set-up and for style changes; %u "
                "hardware threads, load average %.1f\n",
                nn::kernelPathName(nn::kernelPath()), nn::kernelPathName(nn::bestKernelPath()), blasCore.c_str(),
                std::thread::hardware_concurrency(), load[0]);

    char pattern[] = "/tmp/zv-engine-bench-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    {
        const auto voice = enginetest::makeVoice();
        enginetest::writeFloats(dir + "/decoder.bin", voice.decoder);
        enginetest::writeFloats(dir + "/encoder.bin", voice.encoder);
        enginetest::writeFloats(dir + "/vocoder.bin", voice.vocoder);
    }
    const auto style = enginetest::makeStyle();
    const auto signal = enginetest::voiceSignal(48'000, seconds);

    const long rssBefore = statusKb("VmRSS:");
    std::vector<Medians> modeZero;
    {
    auto start = Clock::now();
    nn::ModelSet models;
    std::string error;
    if (!models.load(dir + "/decoder.bin", dir + "/encoder.bin", dir + "/vocoder.bin", &error))
        return std::fprintf(stderr, "%s\n", error.c_str()), 1;
    const double readMs = msSince(start);
    start = Clock::now();
    VoiceEngine engine(blob(models.decoder), blob(models.encoder), blob(models.vocoder), 48'000, 48'000);
    engine.setStyle(style.data());
    std::printf("model load: files read in %.1f ms, engine built (weights packed in place) in %.1f ms; resident "
                "memory %ld MB (%ld MB before loading)\n",
                readMs, msSince(start), statusKb("VmRSS:") / 1024, rssBefore / 1024);

    std::printf("offline conversion of %.0f s at 48 kHz in 10 ms blocks, every chunk split over the threads from its "
                "start (times per chunk of 160 ms):\n",
                seconds);
    bool first = true;
    for (int mode : {0, 2})
        for (int threads : threadCounts) {
            if (!first) engine.reset();
            const Medians m = runOffline(engine, signal, mode, threads, first);
            if (mode == 0) modeZero.push_back(m);
            first = false;
        }
    for (int threads : threadCounts) runPaced(engine, signal, threads);
    // The workers spin briefly after the last chunk, then sleep.
    const double poolStopped = poolCpuSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double poolSettled = poolCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::printf("idle worker pool (%d threads): %.1f ms of CPU in the 0.2 s after the last block, then %.1f ms over "
                "2 s without audio; resident memory %ld MB, peak %ld MB\n",
                engine.workerThreads(), (poolSettled - poolStopped) * 1e3, (poolCpuSeconds() - poolSettled) * 1e3,
                statusKb("VmRSS:") / 1024, statusKb("VmHWM:") / 1024);
    }
    printFloor(dir, modeZero);
    compareProducts();
    compareLoading(dir);
    simulate(dir, style, signal, simSeconds);
    std::filesystem::remove_all(dir);
    return 0;
}
