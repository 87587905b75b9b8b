#pragma once
// A private sound server per test program, one pass of the road (record the outputs' monitors
// while a signal is played into the test microphone), and what may cut the road's output without
// the road being at fault.

#include "MachineStalls.h"
#include "MiniAudioManager.h"
#include "PulseServer.h"
#include "SignalAnalysis.h"
#include "ThreadPriority.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <thread>

class AudioRoadFixture : public ::testing::Test {
protected:
    // The road's audio threads run at real time where the system allows, as in the application.
    static void SetUpTestSuite() {
        server_ = std::make_unique<PulseServer>();
        ThreadPriority::enable();
    }
    static void TearDownTestSuite() {
        ThreadPriority::disable();
        server_.reset();
    }
    void SetUp() override { ASSERT_TRUE(server_->isRunning()) << "the private sound server did not start"; }

    struct Pass {
        std::vector<std::int16_t> virtualDevice;
        std::vector<std::int16_t> headphones;
    };

    // Plays `feed` into the test microphone and returns what the two outputs played meanwhile.
    static Pass run(const std::vector<std::int16_t>& feed) {
        PulseRecording virtualDevice(QStringLiteral("zorvane_virtual_device.monitor"));
        PulseRecording headphones(QStringLiteral("test_headphones.monitor"));
        EXPECT_TRUE(virtualDevice.isRecording() && headphones.isRecording());
        QThread::msleep(200);
        EXPECT_TRUE(server_->play(QStringLiteral("test_microphone_feed"), feed));
        QThread::msleep(400);
        return {virtualDevice.stop(), headphones.stop()};
    }

    static inline std::unique_ptr<PulseServer> server_;
};

// The cuts of the virtual device's output that are not the road's fault, watched from construction
// to count(): the graph cycles PipeWire's pulse layer missed for the road's output and the server's
// underflows of that output, each only when it came while the machine stood still (a real-time probe
// on every processor saw it), while the server's threads of normal priority, which take in what the
// road writes, could not run (a probe of theirs, free to run on any processor, was held up), or
// while the test stopped the server. An underflow at any other time is the road's own playback
// thread come late, which runs at real time; a missed cycle at any other time is a cycle too short
// for the server, which the road's timing chose: no excuse.
class ExcusedCuts {
public:
    // `heldCpu`: a processor the test itself keeps busy at real time; the probe of normal priority
    // keeps off it, so that the test's own hold never reads as the machine's.
    ExcusedCuts(const MiniAudioManager& audio, const PulseServer& server, int heldCpu = -1)
        : server_(server), stalls_(allowedCpus()), start_(steadySeconds()) {
        poller_ = std::thread([this, &audio] {
            std::uint64_t last = audio.virtualPlayback().serverUnderflows;
            while (watching_.load(std::memory_order_relaxed)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const std::uint64_t now = audio.virtualPlayback().serverUnderflows;
                for (; last < now; ++last)
                    underflows_.push_back(steadySeconds());
            }
        });
        normalProbe_ = std::thread([this, heldCpu] {
            setpriority(PRIO_PROCESS, ThreadPriority::currentThreadId(), ThreadPriority::kRaisedNice);
            cpu_set_t others;
            CPU_ZERO(&others);
            for (int cpu : allowedCpus())
                if (cpu != heldCpu)
                    CPU_SET(cpu, &others);
            if (CPU_COUNT(&others) > 0)
                pthread_setaffinity_np(pthread_self(), sizeof others, &others);
            while (watching_.load(std::memory_order_relaxed)) {
                const double asleep = steadySeconds();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const double late = steadySeconds() - asleep - 1e-3;
                if (late >= MachineStalls::kStallMs / 1000)
                    heldUp_.push_back({asleep, asleep + late});
            }
        });
    }
    ~ExcusedCuts() { stop(); }

    // The test stopped the server between these two moments (steady clock, seconds).
    void serverStood(double from, double to) { stood_.push_back({from, to}); }
    // The test held `heldCpu` between these two moments. With few processors, what it displaced
    // holds the normal probe up too: the test's own doing, so no excuse.
    void testHeld(double from, double to) { testHeld_.push_back({from, to}); }

    int count() {
        stop();
        const double end = steadySeconds();
        still_ = stood_;
        std::copy_if(heldUp_.begin(), heldUp_.end(), std::back_inserter(still_), [this](const auto& h) {
            return std::none_of(testHeld_.begin(), testHeld_.end(),
                                [&h](const auto& t) { return h.first <= t.second && h.second >= t.first; });
        });
        const std::size_t probed = still_.size() - stood_.size();
        for (const MachineStalls::Stall& s : stalls_.stop())
            still_.push_back({s.start, s.start + s.ms / 1000});
        const auto excused = [this](double at) { return excuses(at); };
        int missed = 0, underflows = 0;
        for (const PulseServer::MissedCycles& m : server_.missedCycles(QStringLiteral("Zorvane AI output")))
            missed += m.at >= start_ && m.at <= end && excused(m.at) ? int(m.cycles) : 0;
        for (double at : underflows_)
            underflows += excused(at);
        std::printf("excused: %d missed cycles of the output, %d of its %zu underflows (the machine or the server "
                    "stood still, or the server's threads of normal priority were held up: %zu and %zu times, and %zu "
                    "more while the test held a processor)\n",
                    missed, underflows, underflows_.size(), still_.size() - probed, probed, heldUp_.size() - probed);
        return missed + underflows;
    }

    // After count(): whether a cut the server reported at `at` (steady clock) came while something
    // stood still. The server reports an underflow once the output it queued has run out after it.
    bool excuses(double at) const {
        return std::any_of(still_.begin(), still_.end(),
                           [at](const auto& s) { return at >= s.first - 0.05 && at <= s.second + 0.25; });
    }
    // After count(): the output's underflows between two moments (steady clock).
    std::vector<double> underflowsBetween(double from, double to) const {
        std::vector<double> within;
        std::copy_if(underflows_.begin(), underflows_.end(), std::back_inserter(within),
                     [&](double at) { return at >= from && at <= to; });
        return within;
    }

private:
    void stop() {
        watching_ = false;
        for (std::thread* t : {&poller_, &normalProbe_})
            if (t->joinable())
                t->join();
    }

    const PulseServer& server_;
    MachineStalls stalls_;
    const double start_;
    std::atomic<bool> watching_{true};
    std::thread poller_, normalProbe_;
    std::vector<double> underflows_;
    std::vector<std::pair<double, double>> heldUp_;
    std::vector<std::pair<double, double>> stood_, testHeld_;
    std::vector<std::pair<double, double>> still_;
};
