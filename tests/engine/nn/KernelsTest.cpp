// The product kernels: every path against a plain double loop on each product shape the engine
// uses and on edge widths around the 16-column panels, and the same bits as the path that rounds
// its terms the same way; the worker pool: the same bits whatever the thread count on every path,
// no spinning while idle, no thread left behind, sized to the processors allowed.
#include "Conformer.h"
#include "Helpers.h"
#include "Kernels.h"
#include "RowSplit.h"
#include "TestWeights.h"
#include "WorkerPool.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace nn;
using nntest::relError;
using nntest::Blob;
using nntest::Rng;

namespace {

struct Shape {
    int32_t M, K, N;
    bool transposed;  // the file holds B as N x K rows (convolution weights)
};

// Encoder, decoder and vocoder products, then edge widths and row counts.
const Shape kShapes[] = {
    {351, 9, 256, false}, {76, 2304, 256, false}, {4, 4864, 256, false}, {4, 256, 256, false},
    {4, 256, 2048, false}, {4, 2048, 256, false}, {4, 256, 512, true},   {4, 256, 256, true},
    {16, 513, 192, false}, {16, 192, 192, false}, {16, 60, 192, false},  {16, 1, 192, false},
    {16, 192, 1024, false}, {16, 1024, 192, false}, {16, 192, 384, true}, {16, 192, 100, false},
    {16, 700, 512, true},  {48, 40, 256, true},   {240, 8, 128, true},   {960, 1, 64, true},
    {16, 1024, 768, true}, {48, 512, 640, true},  {240, 256, 256, true}, {48, 768, 256, true},
    {240, 384, 128, true}, {960, 192, 64, true},  {960, 448, 18, true},  {960, 72, 4, true},
    {1, 3, 1, false},      {5, 17, 7, false},     {7, 33, 15, true},     {13, 5, 17, false},
    {6, 64, 31, false},    {12, 9, 33, true},     {3, 100, 65, false},   {25, 31, 80, false},
    {2, 11, 14, false},    {3, 7, 21, true},
};

struct Problem {
    std::vector<float> A, source, bias;
    PackedMatrix B;
    std::vector<double> expected;
};

Problem makeProblem(const Shape& s, uint64_t seed) {
    Rng rng(seed);
    Problem p;
    p.A.resize(static_cast<size_t>(s.M) * s.K);
    p.source.resize(static_cast<size_t>(s.K) * s.N);
    p.bias.resize(static_cast<size_t>(s.N));
    for (float& v : p.A) v = rng.uniform(1.0f);
    for (float& v : p.source) v = rng.uniform(0.5f);
    for (float& v : p.bias) v = rng.uniform(0.5f);
    p.B = PackedMatrix::pack(p.source.data(), s.K, s.N, s.transposed);
    p.expected.assign(static_cast<size_t>(s.M) * s.N, 0.0);
    for (int32_t m = 0; m < s.M; ++m)
        for (int32_t n = 0; n < s.N; ++n) {
            double acc = p.bias[static_cast<size_t>(n)];
            for (int32_t k = 0; k < s.K; ++k) {
                const float b = s.transposed ? p.source[static_cast<size_t>(n) * s.K + k] : p.source[static_cast<size_t>(k) * s.N + n];
                acc += static_cast<double>(p.A[static_cast<size_t>(m) * s.K + k]) * b;
            }
            p.expected[static_cast<size_t>(m) * s.N + n] = acc;
        }
    return p;
}

const KernelPath kPaths[] = {KernelPath::Plain, KernelPath::Sse2, KernelPath::Avx2, KernelPath::Avx512};

// The path whose terms are rounded the same way (products rounded before they are added, or
// fused): the two must give the same bits.
KernelPath twinOf(KernelPath path) {
    return path == KernelPath::Sse2 ? KernelPath::Plain : path == KernelPath::Avx512 ? KernelPath::Avx2 : path;
}

// Restores the process-wide path when a test ends.
struct PathGuard {
    KernelPath saved = kernelPath();
    ~PathGuard() { setKernelPath(saved); }
};

}  // namespace

class KernelPathTest : public ::testing::TestWithParam<KernelPath> {
protected:
    void SetUp() override {
        if (!kernelPathSupported(GetParam()))
            GTEST_SKIP() << kernelPathName(GetParam()) << " is not supported by this processor; path not tested";
    }
};

TEST(PackedMatrix, HoldsTheSameMatrixInEitherFileOrientationAndInPlace) {
    for (const Shape s : {Shape{1, 5, 37, false}, Shape{1, 5, 37, true}, Shape{1, 3, 16, true}}) {
        const Problem p = makeProblem(s, 9);
        std::vector<float> blob = p.source;
        const PackedMatrix inPlace = PackedMatrix::pack(blob.data(), s.K, s.N, s.transposed, blob.data());
        EXPECT_EQ(inPlace.data(), blob.data());
        for (int32_t k = 0; k < s.K; ++k)
            for (int32_t n = 0; n < s.N; ++n) {
                const float b = s.transposed ? p.source[static_cast<size_t>(n) * s.K + k] : p.source[static_cast<size_t>(k) * s.N + n];
                ASSERT_EQ(p.B.at(k, n), b) << k << "," << n;
                ASSERT_EQ(inPlace.at(k, n), b) << k << "," << n;
            }
    }
}

TEST_P(KernelPathTest, EveryShapeMatchesThePlainLoop) {
    uint64_t seed = 1;
    for (const Shape& s : kShapes) {
        const Problem p = makeProblem(s, seed++);
        for (const bool withBias : {true, false}) {
            std::vector<double> expected = p.expected;
            if (!withBias)
                for (size_t i = 0; i < expected.size(); ++i) expected[i] -= p.bias[i % static_cast<size_t>(s.N)];
            // A wider output row (ldc > N) shows a kernel writing past its columns.
            const int32_t ldc = s.N + 3;
            std::vector<float> C(static_cast<size_t>(s.M) * ldc, 7.0f), plain(static_cast<size_t>(s.M) * ldc, 7.0f);
            multiplyOn(GetParam(), p.A.data(), s.M, s.K, p.B, 0, p.B.panels(), withBias ? p.bias.data() : nullptr,
                       C.data(), ldc);
            multiplyOn(KernelPath::Plain, p.A.data(), s.M, s.K, p.B, 0, p.B.panels(),
                       withBias ? p.bias.data() : nullptr, plain.data(), ldc);
            const KernelPath twin = twinOf(GetParam());
            if (twin != GetParam() && kernelPathSupported(twin)) {
                std::vector<float> same(C.size(), 7.0f);
                multiplyOn(twin, p.A.data(), s.M, s.K, p.B, 0, p.B.panels(), withBias ? p.bias.data() : nullptr,
                           same.data(), ldc);
                ASSERT_EQ(C, same) << "against " << kernelPathName(twin) << ", " << s.M << "x" << s.K << "x" << s.N;
            }
            std::vector<float> packedC, packedPlain;
            for (int32_t m = 0; m < s.M; ++m)
                for (int32_t col = 0; col < ldc; ++col) {
                    const float v = C[static_cast<size_t>(m) * ldc + col];
                    if (col >= s.N) {
                        ASSERT_EQ(v, 7.0f) << "wrote past column " << s.N << " in " << s.M << "x" << s.K << "x" << s.N;
                        continue;
                    }
                    packedC.push_back(v);
                    packedPlain.push_back(plain[static_cast<size_t>(m) * ldc + col]);
                }
            // Float sums in k order drift from the exact sum by about sqrt(K) roundings.
            EXPECT_LT(relError(packedC.data(), expected), 1e-7 + 2e-8 * std::sqrt(s.K)) << s.M << "x" << s.K << "x" << s.N;
            std::vector<double> plainAsDouble(packedPlain.begin(), packedPlain.end());
            EXPECT_LT(relError(packedC.data(), plainAsDouble), 1e-6) << "against the plain path, " << s.M << "x" << s.K << "x" << s.N;
        }
    }
}

TEST_P(KernelPathTest, APanelRangeWritesOnlyItsColumns) {
    const Shape s{9, 40, 70, false};
    const Problem p = makeProblem(s, 5);
    std::vector<float> C(static_cast<size_t>(s.M) * s.N, 7.0f);
    multiplyOn(GetParam(), p.A.data(), s.M, s.K, p.B, 1, 3, p.bias.data(), C.data(), s.N);
    for (int32_t m = 0; m < s.M; ++m)
        for (int32_t n = 0; n < s.N; ++n) {
            const float v = C[static_cast<size_t>(m) * s.N + n];
            if (n < 16 || n >= 48)
                ASSERT_EQ(v, 7.0f) << m << "," << n;
            else
                ASSERT_NEAR(v, p.expected[static_cast<size_t>(m) * s.N + n], 1e-4) << m << "," << n;
        }
}

INSTANTIATE_TEST_SUITE_P(Paths, KernelPathTest,
                         ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(info.param == KernelPath::Plain ? "Plain"
                                                                   : info.param == KernelPath::Sse2 ? "Sse2"
                                                                   : info.param == KernelPath::Avx2 ? "Avx2"
                                                                                                   : "Avx512"); });

TEST(KernelPathChoice, ForcingAnUnsupportedPathIsRefused) {
    PathGuard guard;
    EXPECT_TRUE(setKernelPath(KernelPath::Plain));
    EXPECT_EQ(kernelPath(), KernelPath::Plain);
    for (KernelPath path : {KernelPath::Sse2, KernelPath::Avx2, KernelPath::Avx512})
        if (!kernelPathSupported(path)) {
            EXPECT_FALSE(setKernelPath(path));
            EXPECT_EQ(kernelPath(), KernelPath::Plain);
        }
}

// Each path runs its own kernel: the checks above, which go through the path, then test that kernel.
TEST(KernelPathChoice, EachPathRunsItsOwnKernel) {
    const struct {
        KernelPath path;
        kernels::Product kernel;
    } cases[] = {{KernelPath::Plain, kernels::plain},
                 {KernelPath::Sse2, kernels::sse2},
                 {KernelPath::Avx2, kernels::avx2},
                 {KernelPath::Avx512, kernels::avx512}};
    for (const auto& c : cases)
        EXPECT_EQ(kernelOf(c.path), c.kernel) << kernelPathName(c.path);
}

namespace {

int threadsOfThisProcess() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        closedir(dir);
    }
    return count;
}

// CPU time of the pool's own threads ("zv-engine-N"); other threads of the process (the BLAS
// library's, a sanitizer's) are not the pool's business.
double poolCpuSeconds() {
    long ticks = 0;
    DIR* tasks = opendir("/proc/self/task");
    while (dirent* entry = tasks ? readdir(tasks) : nullptr) {
        const std::string dir = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream comm(dir + "/comm");
        std::string name;
        if (!std::getline(comm, name) || name.rfind("zv-engine-", 0) != 0) continue;
        std::ifstream stat(dir + "/stat");
        std::string line;
        std::getline(stat, line);
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        for (int i = 3; i <= 13; ++i) fields >> field;  // state … cmajflt
        long user = 0, system = 0;
        fields >> user >> system;
        ticks += user + system;
    }
    if (tasks) closedir(tasks);
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

TEST(WorkerPool, SplitProductsGiveTheSameBitsAtAnyThreadCount) {
    PathGuard guard;
    for (const KernelPath path : kPaths) {
        if (!setKernelPath(path)) continue;
        for (const Shape& s : {Shape{16, 192, 1024, false}, Shape{4, 2048, 256, false}, Shape{960, 448, 18, true},
                               Shape{240, 256, 512, true}}) {
            const Problem p = makeProblem(s, 11);
            std::vector<float> serial(static_cast<size_t>(s.M) * s.N);
            multiply(p.A.data(), s.M, s.K, p.B, p.bias.data(), serial.data(), s.N);
            for (int threads : {2, 3, 4, 7}) {
                WorkerPool pool(threads);
                const WorkerPool::Scope scope(&pool);
                for (int repeat = 0; repeat < 3; ++repeat) {
                    std::vector<float> split(serial.size(), -1.0f);
                    multiply(p.A.data(), s.M, s.K, p.B, p.bias.data(), split.data(), s.N);
                    ASSERT_EQ(split, serial) << kernelPathName(path) << ", " << threads << " threads, " << s.M << "x"
                                             << s.K << "x" << s.N;
                }
            }
        }
    }
}

// The benchmark's tally: each product counted once, whether split over a pool or not, by the
// layers' products and the block's batches alike, and nothing while no tally is installed.
TEST(WorkerPool, WorkTallyCountsEachProductOnceWhateverTheSplit) {
    const Shape s{16, 192, 100, false};
    const Problem p = makeProblem(s, 5);
    std::vector<float> C(static_cast<size_t>(s.M) * s.N);
    Rng rng(6);
    Blob blob;
    for (int64_t n : {192 * 64, 64, 64 * 192, 192}) blob.add(rng, n, 0.1f);
    WeightReader reader = blob.reader();
    FeedForward ffn(reader, 192, 64);
    Tensor x(1, 1, 16, 192);
    auto runBoth = [&] {
        multiply(p.A.data(), s.M, s.K, p.B, p.bias.data(), C.data(), s.N);
        x.reshape(16, 192);
        ffn.forward(x);
    };
    WorkTally tally;
    runBoth();
    setWorkTally(&tally);
    for (int threads : {1, 3}) {
        WorkerPool pool(threads);
        const WorkerPool::Scope scope(&pool);
        runBoth();
    }
    setWorkTally(nullptr);
    runBoth();
    EXPECT_EQ(tally.flops, 2 * 2 * 16 * (192 * 100 + 2 * 192 * 64));
    EXPECT_EQ(tally.weightBytes, 2 * 4 * (192 * 100 + 2 * 192 * 64));
}

// A scope offers its pool from its start time on (products before it stay on this thread), and
// an inner scope's pool and time give way to the outer ones when it ends.
TEST(WorkerPool, AScopeOffersItsPoolFromItsStartTime) {
    WorkerPool pool(2), other(2);
    const auto now = std::chrono::steady_clock::now();
    EXPECT_EQ(WorkerPool::current(), nullptr);
    {
        const WorkerPool::Scope scope(&pool, now + std::chrono::milliseconds(30));
        EXPECT_EQ(WorkerPool::current(), nullptr);
        {
            const WorkerPool::Scope inner(&other, now - std::chrono::milliseconds(1));
            EXPECT_EQ(WorkerPool::current(), &other);
        }
        EXPECT_EQ(WorkerPool::current(), nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        EXPECT_EQ(WorkerPool::current(), &pool);
        const WorkerPool::Scope atOnce(&other);
        EXPECT_EQ(WorkerPool::current(), &other);
    }
    EXPECT_EQ(WorkerPool::current(), nullptr);
}

TEST(WorkerPool, RunsEachTaskOnceAndLeavesNoThreadBehind) {
    const int before = threadsOfThisProcess();
    {
        WorkerPool pool(4);
        EXPECT_EQ(pool.threads(), 4);
        EXPECT_EQ(threadsOfThisProcess(), before + 3);
        for (int round = 0; round < 200; ++round) {
            std::vector<std::atomic<int>> hits(37);
            pool.run(37, [&](int i) { hits[static_cast<size_t>(i)].fetch_add(1); });
            for (auto& h : hits) ASSERT_EQ(h.load(), 1) << "round " << round;
        }
        // Destroyed right after a run of long tasks, while the workers still poll for more.
        pool.run(8, [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
    }
    EXPECT_EQ(threadsOfThisProcess(), before);
    // Destroyed right after short runs, with more threads than processors, while workers are still
    // waking for the run: each one still sees the shutdown (a hang here is the failure).
    const int threads = WorkerPool::availableCpus() + 2;
    for (int round = 0; round < 300; ++round) {
        WorkerPool pool(threads);
        std::atomic<int> items{0};
        pool.runRanges(64, 1, [&](int begin, int end) { items.fetch_add(end - begin); });
        ASSERT_EQ(items.load(), 64) << "round " << round;
    }
    EXPECT_EQ(threadsOfThisProcess(), before);
}

// Work split over the pool is handed out in ranges that cover every item once and shrink as the
// items run out, so the thread that takes the last range keeps the others waiting only briefly:
// for the pool's own jobs and for the row loops split over it.
TEST(WorkerPool, RangesCoverEachItemOnceAndTheLastIsSmall) {
    struct Case {
        int threads, count, grain;
    };
    for (const Case c : {Case{2, 64, 1}, Case{2, 1000, 7}, Case{4, 64, 4}, Case{3, 5, 1}, Case{2, 3, 8}}) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.count) + " items, grain " +
                     std::to_string(c.grain));
        WorkerPool pool(c.threads);
        for (int round = 0; round < 50; ++round) {
            std::mutex mutex;
            std::vector<std::pair<int, int>> ranges;
            pool.runRanges(c.count, c.grain, [&](int begin, int end) {
                const std::lock_guard lock(mutex);
                ranges.emplace_back(begin, end);
            });
            std::sort(ranges.begin(), ranges.end());
            int next = 0;
            for (const auto& [begin, end] : ranges) {
                ASSERT_EQ(begin, next) << "round " << round;
                ASSERT_LT(begin, end) << "round " << round;
                if (end < c.count) {
                    EXPECT_GE(end - begin, c.grain) << "round " << round;
                }
                next = end;
            }
            ASSERT_EQ(next, c.count) << "round " << round;
            EXPECT_LE(ranges.back().second - ranges.back().first, c.grain) << "round " << round;
        }
    }
    WorkerPool pool(2);
    const WorkerPool::Scope scope(&pool);
    constexpr int32_t kRows = 4096;
    std::atomic<int32_t> lastRows{0};
    forRowRanges(kRows, 64, [&](int32_t begin, int32_t end) {
        if (end == kRows) lastRows = end - begin;
    });
    EXPECT_LE(lastRows.load(), kRows / 16) << "the row loop's last range";
}

TEST(WorkerPool, IdlePoolTakesNoCpu) {
    WorkerPool pool(4);
    pool.run(16, [](int) {});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past the spinning time
    const double start = poolCpuSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(poolCpuSeconds() - start, 0.03) << "the workers keep running while no work comes";
}

// A waiting thread polls at most its bound, then sleeps: runs far apart put the workers to sleep
// after their polls, and runs back to back and tasks that keep the caller waiting stay within the
// bound as well.
TEST(WorkerPool, AWaitPollsAtMostItsBoundThenSleeps) {
    WorkerPool pool(3);
    auto work = [](int task) {
        if (task == 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    for (int round = 0; round < 20; ++round) pool.run(6, work);
    const WorkerPool::Waits close = pool.waits();
    EXPECT_LE(close.polls, close.count * WorkerPool::kSpinPolls);
    for (int round = 0; round < 10; ++round) {
        pool.run(2, [](int) {});
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const WorkerPool::Waits apart = pool.waits();
    EXPECT_GT(apart.sleeps, close.sleeps) << "no worker slept through 5 ms without work";
    EXPECT_LE(apart.polls - close.polls, (apart.count - close.count) * WorkerPool::kSpinPolls);
}

// The pool is sized from the processors the process may use, whatever the machine has: run in a
// child process whose affinity allows one, then two of them.
TEST(WorkerPool, ThreadCountFollowsTheProcessorsThisProcessMayUse) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
    for (size_t n = 1; n <= std::min<size_t>(2, cpus.size()); ++n) {
        SCOPED_TRACE(std::to_string(n) + " processors allowed");
        EXPECT_EXIT(
            {
                cpu_set_t mask;
                CPU_ZERO(&mask);
                for (size_t i = 0; i < n; ++i) CPU_SET(cpus[i], &mask);
                if (sched_setaffinity(0, sizeof mask, &mask) != 0) _exit(3);
                const int expected = static_cast<int>(n);
                const bool sized = WorkerPool::availableCpus() == expected && WorkerPool::clampThreads(8) == expected &&
                                   WorkerPool::clampThreads(0) == 1 && WorkerPool::defaultThreads() == std::min(2, expected);
                std::fprintf(stderr, "available %d, clamp(8) %d, default %d\n", WorkerPool::availableCpus(),
                             WorkerPool::clampThreads(8), WorkerPool::defaultThreads());
                _exit(sized ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST(WorkerPool, CgroupQuotaCountsWholeProcessorsRoundedUp) {
    const std::pair<const char*, int> cases[] = {
        {"max 100000", 0}, {"100000 100000", 1}, {"150000 100000", 2}, {"50000 100000", 1},
        {"400000 100000", 4}, {"", 0}, {"garbage", 0},
    };
    for (const auto& [text, cpus] : cases) EXPECT_EQ(WorkerPool::quotaCpus(text), cpus) << text;
    EXPECT_EQ(WorkerPool::quotaCpus(-1, 100000), 0);  // cgroup v1: no quota
    EXPECT_EQ(WorkerPool::quotaCpus(250000, 100000), 3);
}

TEST(Activations, ExponentialIsWithinFloatRoundingOfTheLibrary) {
    double worst = 0;
    for (float x = -86.5f; x <= 88.5f; x += 0.0137f) {
        const double exact = std::exp(static_cast<double>(x));
        worst = std::max(worst, std::abs(exponential(x) - exact) / exact);
    }
    EXPECT_LT(worst, 3e-7);  // a few units in the last place
    EXPECT_EQ(exponential(0.0f), 1.0f);
    EXPECT_EQ(exponential(-1000.0f), 0.0f);
    EXPECT_TRUE(std::isinf(exponential(1000.0f)));
    // Any float is a valid input (weights from outside can make any): infinities saturate, and a
    // NaN, whatever its sign and payload, gives NaN without passing through an integer.
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(exponential(-inf), 0.0f);
    EXPECT_EQ(exponential(inf), inf);
    for (uint32_t bits : {0x7FC00000u, 0xFFC00000u, 0x7F800001u, 0xFFFFFFFFu})
        EXPECT_TRUE(std::isnan(exponential(std::bit_cast<float>(bits)))) << std::hex << bits;
}

TEST(Activations, BranchFreeFormsKeepEveryValue) {
    const float values[] = {-3.5f, -0.0f, 0.0f, 1e-30f, -1e-30f, 2.25f, -1e6f, 1e6f};
    for (float v : values) {
        float leaky = v, relu = v, swish = v, gated = 0;
        leakyRelu(&leaky, 1, 0.2f);
        nn::relu(&relu, 1);
        nn::swish(&swish, 1);
        gatedLinear(&v, &v, &gated, 1);
        EXPECT_EQ(leaky, v < 0 ? v * 0.2f : v) << v;
        EXPECT_EQ(relu, v > 0 ? v : 0.0f) << v;
        const double s = v / (1.0 + std::exp(-static_cast<double>(v)));
        EXPECT_NEAR(swish, s, 3e-7 * std::abs(s) + 1e-37) << v;
        EXPECT_NEAR(gated, s, 3e-7 * std::abs(s) + 1e-37) << v;
    }
}

// The block's Swish and GLU run as vector code on each path; each lane must give what the scalar
// formula gives, bit for bit, over the values where exponential() saturates, rounds to a denormal
// or passes a NaN on, and over random floats of every magnitude and of the working range. (A NaN
// stays a NaN; whether a signalling one comes out quieted depends on whether the compiler kept a
// multiply by one, in scalar code too.)
TEST(Activations, BlockSwishAndGluGiveTheScalarBitsOnEveryPath) {
    const float inf = std::numeric_limits<float>::infinity(), tiny = std::numeric_limits<float>::denorm_min();
    std::vector<float> x = {0.0f, -0.0f, 1.0f, -1.0f, inf, -inf, tiny, -tiny, std::numeric_limits<float>::min(),
                            std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 88.72f, 88.73f,
                            -87.33f, -87.34f, 1e-20f, -1e-20f};
    for (uint32_t bits : {0x7FC00000u, 0xFFC00000u, 0x7F800001u, 0xFFFFFFFFu, 0x7FC01234u, 0x007FFFFFu, 0x807FFFFFu})
        x.push_back(std::bit_cast<float>(bits));
    for (float bound : {-87.6f, 89.0f, -89.0f, 87.6f})  // the clamp's bounds, both signs, and their neighbours
        for (float v : {std::nextafter(bound, -inf), bound, std::nextafter(bound, inf)}) x.push_back(v);
    Rng rng(66);
    while (x.size() < (1u << 21)) x.push_back(std::bit_cast<float>(static_cast<uint32_t>(rng.next())));
    while (x.size() < (1u << 22)) x.push_back(rng.uniform(100.0f));
    constexpr int32_t kWidth = 1021, c0 = 3, c1 = kWidth - 2;  // odd, so every vector loop has a tail
    const int32_t rows = static_cast<int32_t>(x.size() / kWidth), T = rows / 2;
    // Rows [a; g] of 2 * kWidth values for the GLU: the same floats, the gates in another order.
    std::vector<float> h(static_cast<size_t>(T) * 2 * kWidth);
    for (size_t i = 0; i < h.size(); ++i) h[i] = x[(i * 7919) % h.size()];
    auto same = [](float a, float b) {
        return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b) || (std::isnan(a) && std::isnan(b));
    };

    PathGuard guard;
    for (const KernelPath path : kPaths) {
        if (!setKernelPath(path)) continue;
        SCOPED_TRACE(kernelPathName(path));
        std::vector<float> swished = x, gated(static_cast<size_t>(T) * kWidth);
        swishRows(swished.data(), rows, kWidth, c0, c1);
        gatedLinearRows(h.data(), T, kWidth, gated.data());
        int64_t wrongSwish = 0, wrongGlu = 0;
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < kWidth; ++c) {
                const size_t i = static_cast<size_t>(r) * kWidth + c;
                const float v = x[i], expected = c < c0 || c >= c1 ? v : v / (1.0f + exponential(-v));
                if (!same(swished[i], expected) && ++wrongSwish <= 3) ADD_FAILURE() << "swish of " << v << ": " << swished[i];
            }
        for (int32_t t = 0; t < T; ++t)
            for (int32_t c = 0; c < kWidth; ++c) {
                const float* row = h.data() + static_cast<size_t>(t) * 2 * kWidth;
                const float out = gated[static_cast<size_t>(t) * kWidth + c];
                if (!same(out, row[c] * (1.0f / (1.0f + exponential(-row[kWidth + c])))) && ++wrongGlu <= 3)
                    ADD_FAILURE() << "GLU of " << row[c] << ", " << row[kWidth + c] << ": " << out;
            }
        EXPECT_EQ(wrongSwish, 0) << "swish values that differ from the scalar formula";
        EXPECT_EQ(wrongGlu, 0) << "GLU values that differ from the scalar formula";
    }
}
